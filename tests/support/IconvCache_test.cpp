#include "support/IconvCache.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The whole of `in` through the descriptor, without a final reset.
std::string Through(iconv_t cd, std::string in) {
    std::string out(in.size() * 4 + 8, '\0');
    char* inp = in.data();
    char* outp = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    EXPECT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<std::size_t>(-1));
    out.resize(out.size() - outLeft);
    return out;
}

TEST(CachedIconv, OneDescriptorAPairHandedOutInItsInitialState) {
    const iconv_t cd = klv::CachedIconv("UTF-8", "ISO-2022-JP");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // Left in JIS X 0208 mode: "$B" would read as a kanji there.
    EXPECT_EQ(Through(cd, "\x1B$B$\""), "\xE3\x81\x82");
    EXPECT_EQ(klv::CachedIconv("UTF-8", "ISO-2022-JP"), cd);
    EXPECT_EQ(Through(cd, "$B"), "$B");
    EXPECT_NE(klv::CachedIconv("UTF-8", "CP932"), cd);
}

TEST(CachedIconv, UnknownConversionIsRefusedEveryTime) {
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(klv::CachedIconv("UTF-8", "NO-SUCH-CHARSET"), reinterpret_cast<iconv_t>(-1));
}

}  // namespace
