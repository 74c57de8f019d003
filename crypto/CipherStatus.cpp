/*
 * Maps each CipherStatus to a short English phrase; every phrase is a string literal, so the
 * returned pointer stays valid for the whole program.
 */
#include "CipherStatus.h"

namespace korvane::crypto {

const char* cipherStatusText(CipherStatus status) noexcept {
    switch (status) {
    case CipherStatus::Ok:
        return "ok";
    case CipherStatus::NullBuffer:
        return "no buffer";
    case CipherStatus::BadLength:
        return "not a whole, non-empty number of blocks";
    case CipherStatus::BadKeyLength:
        return "a key of the wrong length";
    case CipherStatus::NoKey:
        return "no key set";
    case CipherStatus::NoIv:
        return "no IV set";
    case CipherStatus::NoCounter:
        return "no counter block set";
    case CipherStatus::BadMode:
        return "an unknown mode";
    }
    // Reached only by a value outside the named enumerators, such as one cast from an int.
    return "an unknown status";
}

} // namespace korvane::crypto
