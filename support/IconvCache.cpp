/*
 * Keeps one conversion descriptor per (to, from) name pair for each thread. It is opened on first
 * request and closed when that thread's cache is destroyed.
 */
#include "support/IconvCache.h"

#include <map>
#include <string>
#include <utility>

namespace klv {

namespace {

class IconvCache {
public:
    IconvCache() = default;
    IconvCache(const IconvCache&) = delete;
    IconvCache& operator=(const IconvCache&) = delete;
    ~IconvCache() {
        for (auto& [names, cd] : FOpen)
            if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }

    iconv_t Get(const char* to, const char* from) {
        // A failed open is stored as (iconv_t)-1 too, so that pair is not tried again.
        auto [entry, added] = FOpen.try_emplace({to, from}, reinterpret_cast<iconv_t>(-1));
        if (added) entry->second = iconv_open(to, from);
        return entry->second;
    }

private:
    std::map<std::pair<std::string, std::string>, iconv_t> FOpen;
};

}  // namespace

iconv_t CachedIconv(const char* to, const char* from) {
    thread_local IconvCache cache;
    const iconv_t cd = cache.Get(to, from);
    // Resets the shift state a previous caller may have left.
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return cd;
}

}  // namespace klv
