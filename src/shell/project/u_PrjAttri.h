#pragma once
// The attributes of the open project: ATemp.arr and Info.ini in the work
// folder, the project and lock passwords, and the rules of the attributes
// dialog.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace kv {

// Passwords are kept as salted hashes ("$kvp2$..."); a field holding plain
// text (a file written by an older program) is compared as plain text.
std::string HashPassword(const std::string& password);
bool PasswordMatches(const std::string& stored, const std::string& entered);
bool IsPasswordHash(const std::string& stored);

struct TPrjAttri {
    std::string owner;          // 建设单位
    std::string projectName;    // 工程名称
    std::string password;       // stored form (hash, or plain text of an old file)
    std::string lockPassword;   // stored form
    std::string fileTag;
    std::string tenderProjectId;
    std::string guid;           // Info.ini [Guid] Guid
    std::string carriedItem;    // bid edition: first item of the machine information
    std::string machineInfo;
    std::string formalFlag;     // "True" while a tender or bid file is being generated
    std::string basis = "2018"; // Info.ini [Basis] Basis

    void SetPassword(const std::string& plain) { password = HashPassword(plain); }
    void SetLockPassword(const std::string& plain) { lockPassword = HashPassword(plain); }
    bool CheckPassword(const std::string& entered) const { return PasswordMatches(password, entered); }
    bool CheckLockPassword(const std::string& entered) const { return PasswordMatches(lockPassword, entered); }
};

class EAttrFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ATemp.arr. Reading checks every length against the file; throws
// EAttrFileError for a damaged file.
TPrjAttri ReadAttrFile(const std::filesystem::path& file, bool tenderSide);
TPrjAttri ParseAttrFile(const std::string& bytes, bool tenderSide);
void WriteAttrFile(const std::filesystem::path& file, const TPrjAttri& attri);

// Info.ini [Basis] Basis and [Guid] Guid.
void ReadInfoIni(const std::filesystem::path& file, TPrjAttri& attri);
void WriteInfoIni(const std::filesystem::path& file, const TPrjAttri& attri);

// Machine information of the bid edition: the carried item, processor id,
// board serial, first disk's serial and MAC address joined by ";".
std::string ComposeMachineInfo(const std::string& carriedItem);

// What the attributes dialog holds when 确定 is pressed.
struct TAttrInput {
    std::string projectName, owner;
    std::string password, passwordAgain;
    std::string lockPassword, lockPasswordAgain;
};

enum class TAttrField { None, ProjectName, Owner, Password, PasswordAgain, LockPassword, LockPasswordAgain };

struct TAttrCheck {
    std::string message;            // empty when the input is accepted
    TAttrField focus = TAttrField::None;
};

// Checks the dialog's fields in the dialog's order.
TAttrCheck CheckAttrInput(const TAttrInput& input);
// Stores accepted input: trimmed name and owner, each password unless it
// contains "*" (the masked placeholder keeps the old one), basis "2018".
void ApplyAttrInput(const TAttrInput& input, TPrjAttri& attri);

} // namespace kv
