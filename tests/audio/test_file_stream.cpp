#include <gtest/gtest.h>

#include <random>

#include "AudioBytes.h"
#include "audio/FileStream.h"

namespace velmora {
namespace {

using namespace velmora::testing;

Bytes Pattern(size_t size) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    return b;
}

// Seeks to `from` and reads `count` bytes: they are the file's bytes, fewer
// where the file ends before (none from its end on).
void ExpectReadGivesFileBytes(TFileStream& s, const Bytes& bytes, int64_t from, int64_t count) {
    const int64_t size = static_cast<int64_t>(bytes.size());
    std::vector<char> got(static_cast<size_t>(count));
    s.clear();
    s.seekg(from);
    s.read(got.data(), count);
    const int64_t expected = std::max<int64_t>(0, std::min(count, size - from));
    ASSERT_EQ(s.gcount(), expected) << "from " << from << " count " << count;
    for (int64_t k = 0; k < expected; ++k)
        ASSERT_EQ(static_cast<uint8_t>(got[k]), bytes[from + k]) << "at " << from + k;
}

// Reads at random offsets (also across the first block, the tail and the end)
// give exactly the file's bytes.
TEST(FileStream, ReadsMatchTheFile) {
    TempDir dir;
    const int64_t block = TFileReadBuf::BlockSize, tail = TFileReadBuf::TailSize;
    const int64_t sizes[] = {0,
                             1,
                             100,
                             block - 1,
                             block,
                             block + 1,
                             block + tail - 1,
                             block + tail,
                             block + tail + 1,
                             3 * block + 17,
                             50000};
    std::mt19937 random(7);
    for (const int64_t size : sizes) {
        SCOPED_TRACE(size);
        const Bytes bytes = Pattern(static_cast<size_t>(size));
        const std::string path = dir.File("f" + std::to_string(size), bytes);
        for (const bool readTail : {true, false}) {
            TFileStream s;
            std::string error;
            ASSERT_TRUE(s.Open(path, error, readTail)) << error;
            EXPECT_EQ(s.Size(), size);
            s.seekg(0, std::ios::end);
            EXPECT_EQ(static_cast<int64_t>(s.tellg()), size);
            std::vector<int64_t> offsets = {0,           block - 3, block, size - tail - 2,
                                            size - tail, size - 3,  size,  size + 5};
            for (int i = 0; i < 60; ++i) offsets.push_back(static_cast<int64_t>(random() % (size + 10)));
            for (const int64_t at : offsets) {
                if (at < 0) continue;
                ExpectReadGivesFileBytes(s, bytes, at, 1 + static_cast<int64_t>(random() % 300));
            }
        }
    }
}

// A read of a block or more outside the cached regions goes straight into the
// caller's buffer and brings the block after it along: both, and reads that
// follow (inside that block, across its end, back at the front), give exactly
// the file's bytes, also where the file ends inside or right after the read.
TEST(FileStream, LargeReadsAndTheReadsAfterThem) {
    TempDir dir;
    const int64_t block = TFileReadBuf::BlockSize;
    for (const int64_t size : {3 * block + 17, int64_t{50000}, 2 * block + block / 2}) {
        const Bytes bytes = Pattern(static_cast<size_t>(size));
        const std::string path = dir.File("f" + std::to_string(size), bytes);
        for (const int64_t at : {int64_t{0}, int64_t{5}, block - 3, block, block + 1, size - block - 1,
                                 size - block, size - block + 1, size - 2 * block}) {
            for (const int64_t want : {block, block + 1, 2 * block + 5, size}) {
                SCOPED_TRACE("size " + std::to_string(size) + " at " + std::to_string(at) + " want " +
                             std::to_string(want));
                TFileStream s;
                std::string error;
                ASSERT_TRUE(s.Open(path, error)) << error;
                auto expectRead = [&](int64_t from, int64_t count) {
                    ExpectReadGivesFileBytes(s, bytes, from, count);
                };
                expectRead(at, want);
                expectRead(at + want, 300);
                expectRead(at + want + 300, block);
                expectRead(at + want - 10, 20);
                expectRead(0, 100);
                expectRead(size - 128, 128);
            }
        }
    }
}

TEST(FileStream, SequentialReadOfTheWholeFile) {
    TempDir dir;
    const Bytes bytes = Pattern(20000);
    TFileStream s;
    std::string error;
    ASSERT_TRUE(s.Open(dir.File("f", bytes), error));
    const Bytes all((std::istreambuf_iterator<char>(s)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, bytes);
}

TEST(FileStream, OpenErrors) {
    TempDir dir;
    TFileStream s;
    std::string error;
    EXPECT_FALSE(s.Open(dir.Path("missing"), error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(s.Open(dir.Path(""), error));
    EXPECT_EQ(error, "it is a folder");
    // A failed open leaves a stream that reads nothing.
    char c;
    s.read(&c, 1);
    EXPECT_EQ(s.gcount(), 0);
}

}  // namespace
}  // namespace velmora
