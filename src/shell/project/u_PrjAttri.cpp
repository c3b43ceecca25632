#include "shell/project/u_PrjAttri.h"

#include "platform/MachineInfo.h"
#include "core/u_Codec.h"
#include "core/u_FileUtil.h"
#include "core/u_IniFile.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>

namespace kv {
namespace {

constexpr const char* kHashTag = "$kvp2$";
constexpr int kIterations = 20000;

std::string Hex(const unsigned char* p, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

bool Unhex(const std::string& s, std::string& out) {
    if (s.size() % 2)
        return false;
    out.clear();
    for (std::size_t i = 0; i < s.size(); i += 2) {
        auto v = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
        const int hi = v(s[i]), lo = v(s[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

std::string Derive(const std::string& password, const std::string& salt, int iterations) {
    unsigned char key[32];
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                      iterations, EVP_sha256(), sizeof key, key);
    return std::string(reinterpret_cast<char*>(key), sizeof key);
}

std::string Trimmed(const std::string& s) {
    return std::string(TrimBlanks(s));
}

// ATemp.arr strings: a 4-byte length and that many GBK bytes.
void PutText(std::string& out, const std::string& utf8) {
    const std::string gbk = Utf8ToGbk(utf8);
    const auto n = static_cast<std::uint32_t>(gbk.size());
    out.append(reinterpret_cast<const char*>(&n), 4);
    out += gbk;
}

class TArrReader {
public:
    explicit TArrReader(const std::string& data) : d_(data) {}
    std::uint8_t Byte() {
        Need(1);
        return static_cast<std::uint8_t>(d_[p_++]);
    }
    std::string Text() {
        Need(4);
        std::uint32_t n;
        std::memcpy(&n, d_.data() + p_, 4);
        p_ += 4;
        Need(n);
        const std::string gbk = d_.substr(p_, n);
        p_ += n;
        return GbkToUtf8(gbk);
    }

private:
    void Need(std::size_t n) const {
        if (n > d_.size() - p_)
            throw EAttrFileError("工程属性文件已损坏");
    }
    const std::string& d_;
    std::size_t p_ = 0;
};

} // namespace

bool IsPasswordHash(const std::string& stored) {
    return stored.rfind(kHashTag, 0) == 0;
}

std::string HashPassword(const std::string& password) {
    unsigned char salt[16];
    if (RAND_bytes(salt, sizeof salt) != 1)
        throw std::runtime_error("无法生成随机数");
    const std::string s(reinterpret_cast<char*>(salt), sizeof salt);
    const std::string key = Derive(password, s, kIterations);
    return std::string(kHashTag) + std::to_string(kIterations) + "$" + Hex(salt, sizeof salt) + "$" +
           Hex(reinterpret_cast<const unsigned char*>(key.data()), key.size());
}

bool PasswordMatches(const std::string& stored, const std::string& entered) {
    if (!IsPasswordHash(stored))
        return stored == entered; // an older file keeps plain text
    // $kvp2$<iterations>$<salt>$<key>
    const std::string rest = stored.substr(std::strlen(kHashTag));
    const auto a = rest.find('$'), b = rest.find('$', a == std::string::npos ? 0 : a + 1);
    if (a == std::string::npos || b == std::string::npos)
        return false;
    int iterations = 0;
    try {
        iterations = std::stoi(rest.substr(0, a));
    } catch (...) {
        return false;
    }
    std::string salt, key;
    if (iterations < 1 || iterations > 10000000 || !Unhex(rest.substr(a + 1, b - a - 1), salt) ||
        !Unhex(rest.substr(b + 1), key) || key.size() != 32)
        return false;
    const std::string derived = Derive(entered, salt, iterations);
    return CRYPTO_memcmp(derived.data(), key.data(), key.size()) == 0;
}

TPrjAttri ReadAttrFile(const std::filesystem::path& file, bool tenderSide) {
    return ParseAttrFile(ReadFileBytes(file, 16u << 20), tenderSide);
}

TPrjAttri ParseAttrFile(const std::string& data, bool tenderSide) {
    TArrReader in(data);
    TPrjAttri a;
    const bool hasOwner = in.Byte() != 0;
    in.Byte();
    a.password = in.Text();
    a.lockPassword = in.Text();
    a.projectName = in.Text();
    a.fileTag = in.Text();
    a.machineInfo = in.Text();
    if (!tenderSide) {
        std::vector<std::string> items;
        std::size_t pos = 0;
        for (;;) {
            const auto semi = a.machineInfo.find(';', pos);
            items.push_back(a.machineInfo.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos));
            if (semi == std::string::npos)
                break;
            pos = semi + 1;
        }
        a.carriedItem = items.size() == 5 ? items[0] : std::string();
    }
    a.formalFlag = in.Text();
    if (hasOwner)
        a.owner = in.Text();
    return a;
}

void WriteAttrFile(const std::filesystem::path& file, const TPrjAttri& a) {
    std::string out;
    out += '\1';
    out += '\0';
    for (const std::string* s : {&a.password, &a.lockPassword, &a.projectName, &a.fileTag, &a.machineInfo,
                                 &a.formalFlag, &a.owner})
        PutText(out, *s);
    WriteFileAtomic(file, out);
}

void ReadInfoIni(const std::filesystem::path& file, TPrjAttri& a) {
    const TIniFile ini = TIniFile::Load(file);
    a.basis = ini.ReadString("Basis", "Basis", "2018");
    a.guid = ini.ReadString("Guid", "Guid");
}

void WriteInfoIni(const std::filesystem::path& file, const TPrjAttri& a) {
    TIniFile ini = TIniFile::Load(file);
    ini.WriteString("Basis", "Basis", a.basis);
    ini.WriteString("Guid", "Guid", a.guid);
    ini.Save(file);
}

std::string ComposeMachineInfo(const std::string& carriedItem) {
    const platform::TMachineInfo m = platform::ReadMachineInfo();
    return carriedItem + ";" + m.processorId + ";" + m.boardSerial + ";" + m.diskSerial + ";" + m.macAddress;
}

TAttrCheck CheckAttrInput(const TAttrInput& in) {
    const std::string name = Trimmed(in.projectName), owner = Trimmed(in.owner);
    if (name.empty())
        return {"请填写【工程名称】信息！", TAttrField::ProjectName};
    if (owner.empty())
        return {"请填写【建设单位】信息！", TAttrField::Owner};
    if (name.find_first_of("\\/\":?<>*|[]") != std::string::npos)
        return {"工程名称不能包含如下特殊字符,\r\n\\/\":?<>*|[]", TAttrField::ProjectName};
    struct TPair {
        const std::string& first;
        const std::string& again;
        const char* label;
        TAttrField f1, f2;
    } pairs[] = {{in.password, in.passwordAgain, "工程密码", TAttrField::Password, TAttrField::PasswordAgain},
                 {in.lockPassword, in.lockPasswordAgain, "清单锁定密码", TAttrField::LockPassword,
                  TAttrField::LockPasswordAgain}};
    for (const auto& p : pairs) {
        if (Trimmed(p.first).empty())
            return {std::string("请输入") + p.label, p.f1};
        if (Trimmed(p.again).empty())
            return {std::string("再次请输入") + p.label, p.f2};
        if (p.first != p.again)
            return {std::string(p.label) + "两次输入不一致！", p.f2};
    }
    return {};
}

void ApplyAttrInput(const TAttrInput& in, TPrjAttri& a) {
    a.projectName = Trimmed(in.projectName);
    a.owner = Trimmed(in.owner);
    if (in.password.find('*') == std::string::npos)
        a.SetPassword(Trimmed(in.password));
    if (in.lockPassword.find('*') == std::string::npos)
        a.SetLockPassword(Trimmed(in.lockPassword));
    a.basis = "2018";
}

} // namespace kv
