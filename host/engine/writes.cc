// Which arguments a call wrote. While a front end watches a call, the
// engine's calls that change a value report the record or table they were
// given: a write into an argument's own record or table marks its slot at
// once; records converted in place are listed, and the arguments are
// searched for them after the call only when there are any.
#include "state.h"

#include <cstring>
#include <unordered_set>

namespace tessarin::host::detail {

std::atomic<int> watchesRunning{0};
std::atomic<int> tableWatchesRunning{0};

namespace {

// Beyond this many nested writes in one call (a call that serves requests
// for long), every array and object argument counts as written.
constexpr std::size_t kMaxNested = 1 << 16;
// A tree deeper than this counts as written, to be safe.
constexpr int kMaxDepth = 256;

struct WriteWatch {
    WriteWatch *outer;
    const std::vector<e::zval *> &roots;
    std::vector<bool> written;
    // The roots' tables as the call began: a root that gets another table
    // was written to get it.
    std::vector<const e::HashTable *> tables;
    bool anyTable = false;
    std::vector<const void *> nested;
    bool overflow = false;

    void noteNested(const void *p)
    {
        if (nested.size() < kMaxNested)
            nested.push_back(p);
        else
            overflow = true;
    }
};

thread_local WriteWatch *innermost __attribute__((tls_model("initial-exec"))) = nullptr;
// Watches running on this thread; of them, those with a table among their roots.
thread_local int watching __attribute__((tls_model("initial-exec"))) = 0;
thread_local int watchingTables __attribute__((tls_model("initial-exec"))) = 0;

bool sameScalar(const e::zval *a, const e::zval *b)
{
    if (a->type != b->type)
        return false;
    switch (a->type) {
    case e::IS_NULL:
        return true;
    case e::IS_LONG:
    case e::IS_BOOL:
        return a->value.lval == b->value.lval;
    case e::IS_DOUBLE:
        return std::memcmp(&a->value.dval, &b->value.dval, sizeof(double)) == 0;
    default:
        return false;
    }
}

bool storesSame(e::HashTable *ht, const char *key, e::uint length, e::ulong h, const void *data,
                e::uint size)
{
    if (!data || size != sizeof(e::zval *) || ht->pDestructor != e::zval_ptr_dtor_wrapper)
        return false;
    void *found = nullptr;
    int rc =
        key ? e::zend_hash_find(ht, key, length, &found) : e::zend_hash_index_find(ht, h, &found);
    if (rc != SUCCESS || !found)
        return false;
    const e::zval *old = *static_cast<e::zval **>(found);
    const e::zval *stored = *static_cast<e::zval *const *>(data);
    return old && stored && sameScalar(old, stored);
}

class Search {
public:
    explicit Search(const std::vector<const void *> &nested)
        : written_(nested.begin(), nested.end())
    {
    }

    bool reaches(e::zval *z, int depth = 0)
    {
        if (depth > kMaxDepth || written_.count(z))
            return true;
        e::HashTable *table = tableOf(z);
        if (!table)
            return false;
        e::HashPosition pos;
        e::zend_hash_internal_pointer_reset_ex(table, &pos);
        void *data = nullptr;
        for (; e::zend_hash_get_current_data_ex(table, &data, &pos) == SUCCESS;
             e::zend_hash_move_forward_ex(table, &pos)) {
            if (reaches(*static_cast<e::zval **>(data), depth + 1))
                return true;
        }
        return false;
    }

private:
    std::unordered_set<const void *> written_;
};

} // namespace

WatchState watchState()
{
    return {innermost, watching, watchingTables};
}

void setWatchState(const WatchState &state)
{
    innermost = static_cast<WriteWatch *>(state.innermost);
    watching = state.watching;
    watchingTables = state.watchingTables;
}

void noteRecordWrite(BorrowedConstZval z, bool content)
{
    for (WriteWatch *w = innermost; w; w = w->outer) {
        bool root = false;
        for (std::size_t i = 0; i < w->roots.size(); ++i) {
            if (w->roots[i] == z) {
                w->written[i] = true;
                root = true;
            }
        }
        if (!root && content)
            w->noteNested(z);
    }
}

void noteTableWrite(e::HashTable *ht, const char *key, e::uint length, e::ulong h, const void *data,
                    e::uint size)
{
    for (WriteWatch *w = innermost; w; w = w->outer) {
        for (std::size_t i = 0; i < w->tables.size(); ++i) {
            if (w->tables[i] == ht && !w->written[i] && !storesSame(ht, key, length, h, data, size))
                w->written[i] = true;
        }
    }
}

void abandonWatches()
{
    watchesRunning.fetch_sub(watching, std::memory_order_relaxed);
    tableWatchesRunning.fetch_sub(watchingTables, std::memory_order_relaxed);
    watching = 0;
    watchingTables = 0;
    innermost = nullptr;
}

std::vector<bool> watchWrites(const std::vector<e::zval *> &roots,
                              const std::function<void()> &call)
{
    WriteWatch watch{innermost, roots, std::vector<bool>(roots.size()), {}, false, {}};
    for (e::zval *root : roots) {
        watch.tables.push_back(root ? tableOf(root) : nullptr);
        watch.anyTable = watch.anyTable || watch.tables.back();
    }
    struct Scope {
        WriteWatch &w;
        Scope(WriteWatch &watch) : w(watch)
        {
            innermost = &w;
            ++watching;
            watchesRunning.fetch_add(1, std::memory_order_relaxed);
            if (w.anyTable) {
                ++watchingTables;
                tableWatchesRunning.fetch_add(1, std::memory_order_relaxed);
            }
        }
        ~Scope()
        {
            if (!watching)
                return; // abandoned
            innermost = w.outer;
            --watching;
            watchesRunning.fetch_sub(1, std::memory_order_relaxed);
            if (w.anyTable) {
                --watchingTables;
                tableWatchesRunning.fetch_sub(1, std::memory_order_relaxed);
            }
        }
    } scope(watch);
    call();
    if (!watch.overflow && watch.nested.empty())
        return watch.written;
    std::optional<Search> search;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        if (watch.written[i] || !roots[i] || !tableOf(roots[i]))
            continue;
        if (watch.overflow) {
            watch.written[i] = true;
            continue;
        }
        if (!search)
            search.emplace(watch.nested);
        watch.written[i] = search->reaches(roots[i]);
    }
    return watch.written;
}

} // namespace tessarin::host::detail
