/*
 * Checks ListSongFiles, which lists the .mp3 files and then the .wma files lying directly in a
 * folder. The extension matches in any letter case. Size and modification stamps are optional, and
 * so is a list of song-named entries that are not regular files. A second form fills a
 * TSongListing that keeps the folder once and answers paths, names and stamps by index; the test
 * checks it entry for entry against the vector form. A missing folder fails, while an empty folder
 * name lists nothing and succeeds.
 */
#include "corvutil/SongFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "TempFolder.h"

namespace velmora {
namespace {

using testing::TempFolder;
using testing::WriteText;

// Keeps only the last path component, so the expectations do not depend on where the temporary
// folder lies.
std::vector<std::string> NamesOf(const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    for (const std::string& path : paths) names.push_back(std::filesystem::path(path).filename().string());
    return names;
}

TEST(ListSongFiles, TakesMp3ThenWmaFilesDirectlyInTheFolder) {
    TempFolder dir;
    WriteText(dir / "z.wma", "w");
    WriteText(dir / "y.WMA", "ww");
    WriteText(dir / "b.mp3", "mmm");
    WriteText(dir / "A.MP3", "mmmm");
    WriteText(dir / "notes.txt", "t");
    // Only the final extension counts, so this name ending in .part is left out.
    WriteText(dir / "c.mp3.part", "p");
    std::filesystem::create_directory(dir / "sub");
    // The nested song must not appear, because only entries directly in the folder are listed.
    WriteText(dir / "sub/nested.mp3", "n");

    std::vector<std::string> files;
    std::vector<TFileStamp> stamps;
    ASSERT_TRUE(ListSongFiles(dir.Path(), files, &stamps));
    const std::vector<std::string> names = NamesOf(files);
    // Every MP3 before every WMA, each kind in name order whatever order the
    // folder lists them in.
    EXPECT_EQ(names, (std::vector<std::string>{"A.MP3", "b.mp3", "y.WMA", "z.wma"}));
    EXPECT_EQ(files[0], dir.Path() + "/" + names[0]);
    ASSERT_EQ(stamps.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(stamps[i].Size, static_cast<int64_t>(std::filesystem::file_size(files[i]))) << names[i];
    // The overload that returns the vector must give the same names in the same order.
    EXPECT_EQ(NamesOf(ListSongFiles(dir.Path())), names);
}

TEST(ListSongFiles, NamesWhatIsNamedLikeASongButIsNoFile) {
    TempFolder dir;
    WriteText(dir / "song.mp3", "m");
    std::filesystem::create_directory(dir / "folder.mp3");
    ASSERT_EQ(mkfifo((dir / "pipe.wma").c_str(), 0600), 0);
    // create_symlink takes the target first; gone.mp3 is never made, so the link dangles and
    // counts as no file.
    std::filesystem::create_symlink(dir / "gone.mp3", dir / "dangling.mp3");

    std::vector<std::string> files, notFiles;
    ASSERT_TRUE(ListSongFiles(dir.Path(), files, nullptr, &notFiles));
    EXPECT_EQ(NamesOf(files), std::vector<std::string>{"song.mp3"});
    std::vector<std::string> odd = NamesOf(notFiles);
    // Sorted because the test fixes no order for these entries.
    std::sort(odd.begin(), odd.end());
    EXPECT_EQ(odd, (std::vector<std::string>{"dangling.mp3", "folder.mp3", "pipe.wma"}));
}

TEST(ListSongFiles, TheCompactListingHoldsTheSameFilesNamesAndStamps) {
    TempFolder dir;
    WriteText(dir / "z.wma", "w");
    WriteText(dir / "b.mp3", "mmm");
    WriteText(dir / "A long name that needs the heap.MP3", "mmmm");
    WriteText(dir / "notes.txt", "t");
    std::filesystem::create_directory(dir / "folder.mp3");

    std::vector<std::string> files;
    std::vector<TFileStamp> stamps;
    ASSERT_TRUE(ListSongFiles(dir.Path(), files, &stamps));
    TSongListing listing;
    std::vector<std::string> notFiles;
    ASSERT_TRUE(ListSongFiles(dir.Path(), listing, &notFiles));
    EXPECT_EQ(NamesOf(notFiles), std::vector<std::string>{"folder.mp3"});
    EXPECT_EQ(listing.Folder(), dir.Path() + "/");
    ASSERT_EQ(listing.Size(), 3u);
    EXPECT_EQ(listing.Paths(), files);
    // Starts non-empty, so the loop shows that PathInto replaces the text instead of appending to
    // it.
    std::string path = "room kept";
    for (size_t i = 0; i < listing.Size(); ++i) {
        listing.PathInto(i, path);
        EXPECT_EQ(path, files[i]);
        EXPECT_EQ(listing.Name(i), NamesOf(files)[i]);
        EXPECT_EQ(listing.Stamp(i), stamps[i]);
        EXPECT_EQ(listing.Stamp(i).Size, static_cast<int64_t>(std::filesystem::file_size(files[i])));
        EXPECT_NE(listing.Stamp(i).ModifiedNs, 0);
    }

    // Without stamps no file is looked at; a listing taken again starts empty.
    ASSERT_TRUE(ListSongFiles(dir.Path(), listing, nullptr, false));
    ASSERT_EQ(listing.Size(), 3u);
    EXPECT_EQ(listing.Stamp(0).Size, -1);
    std::filesystem::remove(dir / "b.mp3");
    ASSERT_TRUE(ListSongFiles(dir.Path(), listing));
    EXPECT_EQ(listing.Paths(), (std::vector<std::string>{files[0], files[2]}));
    // A failed listing must also leave the listing empty, not holding the previous entries.
    EXPECT_FALSE(ListSongFiles(dir / "unplugged", listing));
    EXPECT_TRUE(listing.Empty());
}

TEST(ListSongFiles, AMissingFolderIsNoEmptyOne) {
    TempFolder dir;
    std::vector<std::string> files;
    EXPECT_FALSE(ListSongFiles(dir / "unplugged", files));
    EXPECT_TRUE(files.empty());
    // No folder known at all lists nothing and is no failure.
    EXPECT_TRUE(ListSongFiles("", files));
    EXPECT_TRUE(files.empty());
}

}  // namespace
}  // namespace velmora
