#pragma once
// What looking in one place for a password gave.
#include <string>

#include "support/Secret.h"

namespace tvl {

struct TSourceAnswer {
    klv::TSecret Secret;  // empty: none there
    std::string Why;      // when empty: why, in a few words for a message
};

}  // namespace tvl
