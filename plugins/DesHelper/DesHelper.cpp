// Encryption of pricing files: AES-256-GCM with a key from the settings.
// The file layout is described in FORMAT.md beside this file.

#include "platform/DynLib.h"
#include "core/u_FileUtil.h"
#include "core/u_Global.h"
#include "core/u_IniFile.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr char kMagic[4] = {'K', 'V', 'D', 'H'};
constexpr unsigned char kVersion = 1;
constexpr std::size_t kHeader = 5, kNonce = 12, kTag = 16;
constexpr std::uintmax_t kMaxFile = 1024ull * 1024 * 1024;

using Key = std::array<unsigned char, 32>;

Key LoadKey() {
    static const int anchor = 0;
    const auto folder = kv::platform::ModuleFolderOf(&anchor);
    const auto ini = kv::TIniFile::Load(folder / "Config.ini");
    const std::string phrase = kv::TSecuritySettings::FromIni(ini).DesHelperKey;
    Key key{};
    SHA256(reinterpret_cast<const unsigned char*>(phrase.data()), phrase.size(), key.data());
    return key;
}

bool IsEncrypted(const std::string& data) {
    return data.size() >= kHeader && std::memcmp(data.data(), kMagic, 4) == 0;
}

bool IsPlainXml(const std::string& d) {
    std::size_t i = 0;
    int step = 1; // UTF-16 text puts a zero byte beside every ASCII character
    if (d.compare(0, 3, "\xEF\xBB\xBF") == 0)
        i = 3;
    else if (d.compare(0, 2, "\xFF\xFE") == 0 || d.compare(0, 2, "\xFE\xFF") == 0) {
        i = d[0] == '\xFF' ? 2 : 3;
        step = 2;
    }
    for (; i < d.size(); i += step) {
        char c = d[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        return c == '<';
    }
    return false;
}

struct CipherCtx {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

bool Decrypt(const std::string& in, const Key& key, std::string& out) {
    if (in.size() < kHeader + kNonce + kTag || in[4] != static_cast<char>(kVersion))
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size() - kHeader - kNonce - kTag;
    CipherCtx c;
    int len = 0;
    out.assign(n, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (!c.ctx || EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) != 1 ||
        EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key.data(), p + kHeader) != 1 ||
        EVP_DecryptUpdate(c.ctx, nullptr, &len, p, kHeader) != 1)
        return false;
    std::size_t done = 0;
    while (done < n) {
        const int chunk = static_cast<int>(std::min<std::size_t>(n - done, 1 << 26));
        if (EVP_DecryptUpdate(c.ctx, o + done, &len, p + kHeader + kNonce + done, chunk) != 1)
            return false;
        done += static_cast<std::size_t>(len);
    }
    unsigned char tag[kTag];
    std::memcpy(tag, p + kHeader + kNonce + n, kTag);
    if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTag, tag) != 1 ||
        EVP_DecryptFinal_ex(c.ctx, o + done, &len) != 1)
        return false;
    return true;
}

bool Encrypt(const std::string& in, const Key& key, std::string& out) {
    out.assign(kHeader + kNonce + in.size() + kTag, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    std::memcpy(o, kMagic, 4);
    o[4] = kVersion;
    if (RAND_bytes(o + kHeader, kNonce) != 1)
        return false;
    CipherCtx c;
    int len = 0;
    if (!c.ctx || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) != 1 ||
        EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key.data(), o + kHeader) != 1 ||
        EVP_EncryptUpdate(c.ctx, nullptr, &len, o, kHeader) != 1)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    std::size_t done = 0;
    while (done < in.size()) {
        const int chunk = static_cast<int>(std::min<std::size_t>(in.size() - done, 1 << 26));
        if (EVP_EncryptUpdate(c.ctx, o + kHeader + kNonce + done, &len, p + done, chunk) != 1)
            return false;
        done += static_cast<std::size_t>(len);
    }
    if (EVP_EncryptFinal_ex(c.ctx, o + kHeader + kNonce + done, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTag, o + kHeader + kNonce + in.size()) != 1)
        return false;
    return true;
}

template <typename Fn> std::uint8_t Transform(const char* fileName, Fn fn) {
    if (!fileName || !*fileName)
        return 0;
    try {
        const std::filesystem::path file(fileName);
        const std::string data = kv::ReadFileBytes(file, kMaxFile);
        std::string out;
        switch (fn(data, out)) {
        case 0:
            return 0;
        case 1:
            kv::WriteFileAtomic(file, out);
            return 1;
        default:
            return 1; // nothing to do
        }
    } catch (...) {
        return 0;
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) std::uint8_t DecryptFile(const char* fileName) {
    return Transform(fileName, [](const std::string& in, std::string& out) {
        if (IsEncrypted(in))
            return Decrypt(in, LoadKey(), out) ? 1 : 0;
        return IsPlainXml(in) ? 2 : 0;
    });
}

extern "C" __attribute__((visibility("default"))) std::uint8_t EncryptFile(const char* fileName) {
    return Transform(fileName, [](const std::string& in, std::string& out) {
        if (IsEncrypted(in))
            return 0;
        return Encrypt(in, LoadKey(), out) ? 1 : 0;
    });
}
