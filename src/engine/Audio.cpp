/*
 * Stands in for a sound card by noting each clip that is started, with the volume asked for, and
 * by loading clips as bare name and path records.
 */
#include "engine/Audio.h"

#include <fstream>

namespace mindi {

void HeadlessAudioChannel::play()
{
    // Without a clip the channel counts as stopped, while journal and sounding stay as they were.
    mPlaying = mClip != nullptr;
    if (!mClip)
        return;
    journal.push_back({mClip->name, mVolume, false});
    sounding.assign(1, mClip->name);
}

void HeadlessAudioChannel::stop()
{
    mPlaying = false;
    sounding.clear();
}

void HeadlessAudioChannel::pause() { mPlaying = false; }

void HeadlessAudioChannel::playOneShot(const ClipPtr& clip, float volumeScale)
{
    if (!clip)
        return;
    journal.push_back({clip->name, mVolume * volumeScale, true});
    sounding.push_back(clip->name);
}

ClipPtr HeadlessAudioDevice::loadClip(const std::filesystem::path& file)
{
    // Counts failed loads too; the file is opened only to see that it can be.
    ++loadCount;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return nullptr;
    auto clip = std::make_shared<AudioClip>();
    clip->name = file.stem().string();
    clip->file = file;
    return clip;
}

} // namespace mindi
