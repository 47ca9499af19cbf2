// The service's file route: files of its one folder, and nothing outside it however the path
// is spelt.
#include "StaticFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace mindi::backend;
namespace fs = std::filesystem;

namespace {

// Builds a throwaway folder tree and asks StaticFiles for paths in it. The served root lies one
// level below a private top folder, so outside.txt exists for the dot-dot and symlink cases to
// reach. It and the hidden file hold the word "secret", which the refusals are searched for. The
// destructor removes the tree from the top.
struct StaticFixture : ::testing::Test {
    fs::path top = fs::temp_directory_path() / ("static-files-" + std::to_string(::getpid()));
    // Initialised from top, so it must stay declared after it.
    fs::path root = top / "served";

    StaticFixture()
    {
        fs::create_directories(root / "games" / "icons");
        std::ofstream(root / "games" / "list.json") << "{\"games\":[]}";
        std::ofstream(root / "games" / "icons" / "a.svg") << "<svg/>";
        std::ofstream(root / "games" / ".hidden") << "secret";
        std::ofstream(top / "outside.txt") << "secret";
        fs::create_symlink(top / "outside.txt", root / "games" / "link.txt");
    }
    ~StaticFixture() override { fs::remove_all(top); }
};

TEST_F(StaticFixture, ServesFilesOfItsFolderWithTheirType)
{
    StaticFiles files(root);
    // The query takes no part in finding the file.
    StaticReply list = files.serve("/static/games/list.json?v=2");
    EXPECT_EQ(list.status, 200);
    EXPECT_EQ(list.body, "{\"games\":[]}");
    EXPECT_STREQ(list.contentType, "application/json");
    StaticReply icon = files.serve("/static/games/icons/a.svg");
    EXPECT_EQ(icon.status, 200);
    EXPECT_STREQ(icon.contentType, "image/svg+xml");
}

TEST_F(StaticFixture, NothingOutsideTheFolderNorHiddenNorFolders)
{
    StaticFiles files(root);
    // The doubled slash would name the existing list.json if slashes were collapsed, so that row
    // is refused for its spelling.
    for (const char* target :
         {"/static/../outside.txt", "/static/games/../../outside.txt", "/static/%2e%2e/outside.txt",
          "/static/games/.hidden", "/static/games/link.txt", "/static/games", "/static/games/", "/static/",
          "/static//games/list.json", "/static/games\\list.json", "/static/games/missing.json", "/other/list.json"}) {
        StaticReply r = files.serve(target);
        EXPECT_EQ(r.status, 404) << target;
        EXPECT_EQ(r.body.find("secret"), std::string::npos) << target;
    }
    // A missing root is not an error at construction; it leaves the route disabled.
    StaticFiles none(top / "absent");
    EXPECT_FALSE(none.enabled());
    EXPECT_EQ(none.serve("/static/games/list.json").status, 404);
}

} // namespace
