#pragma once
// Shared by the secure-reader tests: the page host over FakeControl, and an
// independent cipher (OpenSSL) to build what a reader sends.

#include "PageTestHost.h"

#include <openssl/evp.h>

#include <QWidget>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace korvane::testing {

using Bytes = std::vector<uint8_t>;

// CBC from a zero IV without padding, by OpenSSL: "des-ede-cbc" (two-key triple
// DES) or "aes-128-cbc".
inline Bytes opensslCbc(const char* cipherName, bool encrypt, const Bytes& key, const Bytes& in) {
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, cipherName, nullptr);
    if (!cipher)
        throw std::runtime_error(std::string("no cipher ") + cipherName);
    const Bytes iv(16, 0);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes out(in.size() + 32);
    int written = 0;
    int final = 0;
    const bool ok =
        EVP_CipherInit_ex2(ctx, cipher, key.data(), iv.data(), encrypt ? 1 : 0, nullptr) == 1 &&
        EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
        EVP_CipherUpdate(ctx, out.data(), &written, in.data(), static_cast<int>(in.size())) == 1 &&
        EVP_CipherFinal_ex(ctx, out.data() + written, &final) == 1;
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    if (!ok)
        throw std::runtime_error("openssl cipher failed");
    out.resize(static_cast<size_t>(written + final));
    return out;
}

inline std::string toHex(const Bytes& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

inline Bytes fromHex(const std::string& text) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Text padded with zero bytes to a multiple of block.
inline Bytes padded(const std::string& text, size_t block) {
    Bytes bytes(text.begin(), text.end());
    bytes.resize((bytes.size() + block - 1) / block * block, 0);
    return bytes;
}

} // namespace korvane::testing
