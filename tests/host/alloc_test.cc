// The request allocator recycles freed blocks and keeps memory between
// requests; what a request never freed must still be counted exactly, and
// recycled memory must never be handed out twice.
#include "fixture.h"

#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

// Sizes on both sides of the class boundaries and of the small/large limit.
const std::size_t kSizes[] = {0, 1, 15, 16, 17, 24, 100, 1023, 1024, 1025, 4096, 300000};

TEST(AllocTest, CountsStayExactWhileBlocksAreRecycled)
{
    Host host;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("request " + std::to_string(round));
        Request request(host);
        std::vector<void *> kept;
        std::size_t keptBytes = 0;
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t size : kSizes) {
                void *dropped = e::_emalloc(size);
                std::memset(dropped, 0xab, size);
                e::_efree(dropped);
                kept.push_back(e::_emalloc(size));
                keptBytes += size;
            }
        }
        // Every block handed out is distinct from every other one still held.
        std::set<void *> distinct(kept.begin(), kept.end());
        EXPECT_EQ(distinct.size(), kept.size());
        // Half of them given back: the rest is what the request leaked.
        for (std::size_t i = 0; i < std::size(kSizes); ++i) {
            e::_efree(kept[i]);
            keptBytes -= kSizes[i];
        }
        Request::Leaks leaks = request.end();
        EXPECT_EQ(leaks.blocks, std::size(kSizes));
        EXPECT_EQ(leaks.bytes, keptBytes);
    }
}

TEST(AllocTest, MemoryReusedAfterAFreeHoldsWhatIsWrittenToIt)
{
    Host host;
    Request request(host);
    // Many values made and dropped, then made again: each holds its own
    // content, and freeing one never disturbs a neighbour.
    std::vector<e::zval *> values;
    for (int round = 0; round < 2; ++round) {
        for (long i = 0; i < 5000; ++i)
            values.push_back(rawLong(i));
        for (std::size_t i = 0; i < values.size(); i += 2)
            e::_zval_ptr_dtor(&values[i]);
        std::vector<e::zval *> odd;
        for (std::size_t i = 1; i < values.size(); i += 2)
            odd.push_back(values[i]);
        values = odd;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(values[i]->type, e::IS_LONG);
        e::_zval_ptr_dtor(&values[i]);
    }
    char *large = static_cast<char *>(e::_emalloc(1 << 20));
    std::memset(large, 'x', 1 << 20);
    e::_efree(large);
    char *again = static_cast<char *>(e::_emalloc(1 << 20));
    std::memset(again, 'y', 1 << 20);
    char *other = static_cast<char *>(e::_emalloc(1 << 20));
    std::memset(other, 'z', 1 << 20);
    EXPECT_NE(again, other);
    EXPECT_EQ(again[(1 << 20) - 1], 'y');
    e::_efree(again);
    e::_efree(other);
    Request::Leaks leaks = request.end();
    EXPECT_EQ(leaks.blocks, 0u);
    EXPECT_EQ(leaks.bytes, 0u);
}

TEST(AllocTest, BlocksOutsideRequestsAreSharedByThreads)
{
    Host host;
    // Outside a request every thread works in the shared background context:
    // a block made by one thread may be freed by another.
    // Each block holds its index until its freer reads it back, so a block
    // handed out twice, or recycled while still held, shows as a wrong mark.
    auto sizeOf = [](std::size_t i) { return i % 2 ? std::size_t{24} : std::size_t{2000}; };
    std::vector<void *> blocks(4000);
    std::thread maker([&] {
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            blocks[i] = e::_emalloc(sizeOf(i));
            std::memset(blocks[i], static_cast<int>(i % 251), sizeOf(i));
        }
    });
    maker.join();
    std::vector<std::thread> freers;
    std::vector<std::size_t> damaged(4, 0);
    for (int t = 0; t < 4; ++t) {
        freers.emplace_back([&, t] {
            for (std::size_t i = static_cast<std::size_t>(t); i < blocks.size(); i += 4) {
                const auto *bytes = static_cast<const unsigned char *>(blocks[i]);
                if (bytes[0] != i % 251 || bytes[sizeOf(i) - 1] != i % 251)
                    ++damaged[static_cast<std::size_t>(t)];
                e::_efree(blocks[i]);
                void *scratch = e::_emalloc(24);
                std::memset(scratch, 0xee, 24);
                e::_efree(scratch);
            }
        });
    }
    for (std::thread &t : freers)
        t.join();
    EXPECT_EQ(damaged, std::vector<std::size_t>(4, 0));
}

} // namespace

namespace {

TEST(AllocDeathTest, AFreedBlockFreedAgainStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (std::size_t size : {16u, 4096u}) {
        SCOPED_TRACE(size);
        EXPECT_DEATH(
            {
                Host host;
                Request request(host);
                void *p = e::_emalloc(size);
                e::_efree(p);
                e::_efree(p);
            },
            "does not hold");
    }
}

} // namespace
