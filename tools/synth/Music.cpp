#include "synth/Music.h"

#include "synth/Dsp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace mindi::synth {

namespace {

// ---- The score --------------------------------------------------------------------------
// F major, slow and open: four-bar phrases that end on C so the last bar leads back into the
// first. Times are in beats from the start of the loop.

struct Chord {
    std::array<int, 4> voicing; // MIDI notes, middle register
    int bass;
};

constexpr Chord F_MAJ9{{57, 60, 64, 67}, 41};
constexpr Chord D_MIN7{{57, 60, 62, 65}, 38};
constexpr Chord BB_MAJ7{{58, 62, 65, 69}, 46};
constexpr Chord C_SUS{{58, 60, 65, 67}, 36};
constexpr Chord C_DOM9{{58, 62, 64, 67}, 36};
constexpr Chord A_MIN7{{55, 60, 64, 69}, 45};
constexpr Chord G_MIN7{{55, 58, 62, 65}, 43};
constexpr Chord BB_OVER_C{{58, 62, 65, 69}, 36};

// Two chords a bar, first and second half.
constexpr std::array<Chord, MUSIC_BARS* 2> HARMONY = {
    F_MAJ9,  F_MAJ9,  D_MIN7, D_MIN7, BB_MAJ7, BB_MAJ7, C_SUS,  C_DOM9, F_MAJ9, F_MAJ9, A_MIN7,    A_MIN7,
    BB_MAJ7, BB_MAJ7, G_MIN7, C_DOM9, D_MIN7,  D_MIN7,  A_MIN7, A_MIN7, G_MIN7, G_MIN7, BB_OVER_C, C_DOM9,
};

struct Note {
    double beat;
    double beats;
    int note;
};

constexpr double bar(int n) { return (n - 1) * MUSIC_BEATS_PER_BAR; }

constexpr auto MELODY = std::to_array<Note>({
    {bar(1) + 0.0, 1.5, 76},  {bar(1) + 1.5, 0.5, 77},  {bar(1) + 2.0, 1.0, 79},  {bar(1) + 3.0, 1.0, 81},
    {bar(2) + 0.0, 2.0, 81},  {bar(2) + 2.0, 0.5, 79},  {bar(2) + 2.5, 1.5, 77},  {bar(3) + 0.0, 1.0, 74},
    {bar(3) + 1.0, 1.0, 77},  {bar(3) + 2.0, 1.5, 81},  {bar(3) + 3.5, 0.5, 79},  {bar(4) + 0.0, 2.0, 79},
    {bar(4) + 2.0, 2.0, 76},  {bar(5) + 0.0, 1.5, 84},  {bar(5) + 1.5, 0.5, 81},  {bar(5) + 2.0, 1.0, 79},
    {bar(5) + 3.0, 1.0, 77},  {bar(6) + 0.0, 2.0, 76},  {bar(6) + 2.0, 1.0, 79},  {bar(6) + 3.0, 1.0, 81},
    {bar(7) + 0.0, 1.0, 77},  {bar(7) + 1.0, 1.0, 74},  {bar(7) + 2.0, 1.0, 77},  {bar(7) + 3.0, 1.0, 81},
    {bar(8) + 0.0, 3.0, 79},  {bar(9) + 0.0, 1.5, 86},  {bar(9) + 1.5, 0.5, 84},  {bar(9) + 2.0, 2.0, 81},
    {bar(10) + 0.0, 1.5, 79}, {bar(10) + 1.5, 0.5, 76}, {bar(10) + 2.0, 2.0, 72}, {bar(11) + 0.0, 1.0, 74},
    {bar(11) + 1.0, 1.0, 77}, {bar(11) + 2.0, 1.0, 82}, {bar(11) + 3.0, 1.0, 81}, {bar(12) + 0.0, 2.0, 79},
    {bar(12) + 2.0, 1.0, 76}, {bar(12) + 3.0, 1.0, 72},
});

// A second, quieter voice under the long notes that close each half phrase.
constexpr auto SECOND_VOICE = std::to_array<Note>({
    {bar(2) + 0.0, 2.0, 77},
    {bar(4) + 2.0, 2.0, 72},
    {bar(6) + 0.0, 2.0, 72},
    {bar(8) + 0.0, 3.0, 74},
    {bar(10) + 2.0, 2.0, 69},
    {bar(12) + 0.0, 2.0, 74},
});

// Electric-piano comping inside each bar: onset and length in beats, and how hard.
struct Hit {
    double beat;
    double beats;
    double velocity;
};
constexpr std::array<Hit, 3> COMPING = {{{0.0, 1.4, 1.0}, {1.5, 0.45, 0.55}, {2.5, 1.3, 0.8}}};

// ---- Levels and placement ---------------------------------------------------------------

constexpr double PIANO_GAIN = 0.2;
constexpr double PAD_GAIN = 0.06;
constexpr double BASS_GAIN = 0.36;
constexpr double LEAD_GAIN = 0.3;
constexpr double SECOND_VOICE_GAIN = 0.13;
constexpr double REVERB_MIX = 0.3;
constexpr double PIANO_STRUM = 0.012;  // seconds between voices of a chord, low to high
constexpr double REVERB_WARM_UP = 6.0; // seconds; the reverb's tail is far below 16 bits by then
constexpr int BASS_TOP = 48;           // C3

double beatSeconds() { return static_cast<double>(MUSIC_BEAT_FRAMES) / SAMPLE_RATE; }

std::size_t beatToFrame(double beat)
{
    return static_cast<std::size_t>(std::llround(beat * static_cast<double>(MUSIC_BEAT_FRAMES)));
}

const Chord& chordAt(double beat)
{
    auto half = static_cast<std::size_t>(std::floor(beat / (MUSIC_BEATS_PER_BAR / 2.0)));
    return HARMONY[half % HARMONY.size()];
}

// ---- Instruments ------------------------------------------------------------------------
// Each renders one note from silence to silence into its own buffer, tail included; the caller
// places it in the loop.

// Multiplier that makes a value decay to 1/e in `tau` seconds when applied once per frame.
double perFrameDecay(double tau) { return std::exp(-1.0 / (tau * SAMPLE_RATE)); }

// Two-operator FM with a second, fast-fading modulator high above the carrier: the warm body
// and the short metallic bark of a tine piano.
std::vector<float> electricPiano(double note, double held, double velocity)
{
    constexpr double RELEASE = 0.3;
    double hz = midiToHz(note);
    std::vector<float> out(secondsToFrames(held + RELEASE));
    double amplitude = velocity;
    double bodyIndex = velocity * 1.4;
    double barkIndex = velocity * 0.8;
    double amplitudeDecay = perFrameDecay(1.8 * std::sqrt(261.6 / hz));
    double bodyDecay = perFrameDecay(0.35);
    double barkDecay = perFrameDecay(0.01);
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / SAMPLE_RATE;
        double carrier = hz * t;
        double modulation = (0.25 + bodyIndex) * sine(carrier) + barkIndex * sine(14.0 * carrier);
        double envelope = amplitude * ramp(t, 0.002) * ramp(held + RELEASE - t, RELEASE);
        out[i] = static_cast<float>(envelope * sine(carrier + modulation / (2.0 * PI)));
        amplitude *= amplitudeDecay;
        bodyIndex *= bodyDecay;
        barkIndex *= barkDecay;
    }
    return out;
}

// Soft string pad: the chord's notes as triangles, each side slightly detuned the other way,
// darkened further and slow to swell. Returns a stereo sound.
Sound pad(const std::array<int, 4>& voicing, double held)
{
    constexpr double DETUNE_CENTS = 7.0;
    const Adsr envelope{0.9, 0.8, 0.8, 1.4};
    Sound out = Sound::silenceSeconds(2, envelope.length(held));
    for (int side = 0; side < 2; ++side) {
        std::array<double, 4> hz{};
        for (std::size_t v = 0; v < voicing.size(); ++v)
            hz[v] = midiToHz(voicing[v] + (side == 0 ? -DETUNE_CENTS : DETUNE_CENTS) / 100.0);
        OnePoleLowPass dark;
        dark.setCutoff(900.0);
        for (std::size_t i = 0; i < out.frames(); ++i) {
            double t = static_cast<double>(i) / SAMPLE_RATE;
            double sum = 0.0;
            for (double f : hz)
                sum += triangle(f * t);
            // A slow swell, opposite on the two sides, keeps the held chord moving.
            double swell = 1.0 + 0.15 * sine(0.2 * t + 0.5 * side);
            out.at(i, side) = dark.process(static_cast<float>(sum * swell * envelope.level(t, held)));
        }
    }
    return out;
}

// Round plucked bass: a sine with a little second and third harmonic so small speakers hint
// at it too.
std::vector<float> bass(double note, double held, double velocity)
{
    const Adsr envelope{0.008, 0.5, 0.55, 0.15};
    double hz = midiToHz(note);
    std::vector<float> out(secondsToFrames(envelope.length(held)));
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / SAMPLE_RATE;
        double p = hz * t;
        double tone = sine(p) + 0.25 * sine(2.0 * p) + 0.08 * sine(3.0 * p);
        out[i] = static_cast<float>(velocity * envelope.level(t, held) * tone);
    }
    return out;
}

// Breathy flute-like lead: nearly a sine, with a vibrato that grows in and a touch of air.
std::vector<float> lead(double note, double held, Noise& noise)
{
    const Adsr envelope{0.06, 0.25, 0.85, 0.25};
    double hz = midiToHz(note);
    std::vector<float> out(secondsToFrames(envelope.length(held)));
    Phasor phasor;
    Biquad air;
    air.set(Biquad::Type::BandPass, 2.0 * hz, 3.0);
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / SAMPLE_RATE;
        double vibrato = 0.0035 * ramp(t - 0.2, 0.4) * sine(5.0 * t);
        double p = phasor.next(hz * (1.0 + vibrato));
        double tone = sine(p) + 0.12 * sine(2.0 * p) + 0.04 * sine(3.0 * p);
        double breath = 0.08 * air.process(noise.white());
        out[i] = static_cast<float>(envelope.level(t, held) * (tone + breath));
    }
    return out;
}

// ---- Arrangement ------------------------------------------------------------------------

void addPiano(Sound& loop, Noise& humanise)
{
    for (int barIndex = 0; barIndex < MUSIC_BARS; ++barIndex) {
        for (const Hit& hit : COMPING) {
            double beat = barIndex * MUSIC_BEATS_PER_BAR + hit.beat;
            const Chord& chord = chordAt(beat);
            for (std::size_t v = 0; v < chord.voicing.size(); ++v) {
                double velocity = hit.velocity * humanise.uniform(0.85, 1.0);
                std::vector<float> note = electricPiano(chord.voicing[v], hit.beats * beatSeconds(), velocity);
                std::size_t start = beatToFrame(beat) + secondsToFrames(PIANO_STRUM * static_cast<double>(v));
                mixWrapped(loop, note, start, panGains(-0.35 + 0.1 * static_cast<double>(v), PIANO_GAIN));
            }
        }
    }
}

void addPad(Sound& loop)
{
    // One long chord per run of equal chords.
    std::size_t half = 0;
    while (half < HARMONY.size()) {
        std::size_t end = half + 1;
        while (end < HARMONY.size() && HARMONY[end].voicing == HARMONY[half].voicing)
            ++end;
        double beat = static_cast<double>(half) * MUSIC_BEATS_PER_BAR / 2.0;
        double held = static_cast<double>(end - half) * MUSIC_BEATS_PER_BAR / 2.0 * beatSeconds();
        mixWrapped(loop, pad(HARMONY[half].voicing, held), beatToFrame(beat), static_cast<float>(PAD_GAIN));
        half = end;
    }
}

void addBass(Sound& loop)
{
    for (int barIndex = 0; barIndex < MUSIC_BARS; ++barIndex) {
        double first = barIndex * MUSIC_BEATS_PER_BAR;
        double second = first + 2.0;
        int root = chordAt(first).bass;
        int secondRoot = chordAt(second).bass;
        // Root; on beat three the new root or, when the chord stays, its fifth (the one below
        // when the one above would leave the bass register); a soft pickup before the next bar.
        int answer = secondRoot != root ? secondRoot : (root + 7 <= BASS_TOP ? root + 7 : root - 5);
        Pan centre = panGains(0.0, BASS_GAIN);
        mixWrapped(loop, bass(root, 1.8 * beatSeconds(), 1.0), beatToFrame(first), centre);
        mixWrapped(loop, bass(answer, 1.2 * beatSeconds(), 0.85), beatToFrame(second), centre);
        mixWrapped(loop, bass(answer, 0.35 * beatSeconds(), 0.5), beatToFrame(first + 3.5), centre);
    }
}

template <std::size_t N>
void addLine(Sound& loop, const std::array<Note, N>& line, double gain, double pan, Noise& breath)
{
    Pan placed = panGains(pan, gain);
    for (const Note& n : line) {
        // Slightly detached, so repeated notes are heard as two.
        double held = n.beats * beatSeconds() - 0.05;
        mixWrapped(loop, lead(n.note, held, breath), beatToFrame(n.beat), placed);
    }
}

// Adds the reverb of the loop to itself. The reverb first hears the loop's last seconds, so
// the tail of the last bar rings on at the start exactly as it would when the loop repeats.
void addLoopedReverb(Sound& loop)
{
    Reverb reverb;
    std::size_t frames = loop.frames();
    std::size_t warmUp = std::min(frames, secondsToFrames(REVERB_WARM_UP));
    float left = 0.0F;
    float right = 0.0F;
    for (std::size_t i = frames - warmUp; i < frames; ++i)
        reverb.process(loop.at(i, 0), loop.at(i, 1), left, right);
    std::vector<float> wet(loop.samples.size());
    for (std::size_t i = 0; i < frames; ++i) {
        reverb.process(loop.at(i, 0), loop.at(i, 1), left, right);
        wet[2 * i] = left;
        wet[2 * i + 1] = right;
    }
    for (std::size_t i = 0; i < wet.size(); ++i)
        loop.samples[i] += static_cast<float>(REVERB_MIX) * wet[i];
}

} // namespace

Sound renderBackgroundMusic()
{
    Sound loop = Sound::silence(2, MUSIC_LOOP_FRAMES);
    Noise humanise(0x3A11DULL);
    Noise breath(0xF1A7EULL);
    addPad(loop);
    addBass(loop);
    addPiano(loop, humanise);
    addLine(loop, MELODY, LEAD_GAIN, 0.25, breath);
    addLine(loop, SECOND_VOICE, SECOND_VOICE_GAIN, -0.1, breath);
    addLoopedReverb(loop);
    normalizePeak(loop, MUSIC_PEAK_DB);
    return loop;
}

} // namespace mindi::synth
