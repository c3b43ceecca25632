// INI files (settings, Info.ini and Version.ini of projects, the edition
// settings): parsed from bytes, every section and key read, and the text
// the program would write parsed again.
//
// Properties: listed sections and keys exist and read back; ReadInteger
// agrees with ParseProfileInt; for UTF-8 text without a byte-order mark,
// writing is stable (the text written, parsed and written again is the
// same text).
// Refusal: none (any bytes parse).

#include "fuzz_util.h"
#include "core/u_Codec.h"
#include "core/u_IniFile.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kv;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const TIniFile ini = TIniFile::Parse(bytes);

    for (const std::string& section : ini.Sections()) {
        if (!ini.SectionExists(section))
            fuzz::Broken("a listed section does not exist: " + section);
        for (const std::string& key : ini.Keys(section)) {
            if (!ini.ValueExists(section, key))
                fuzz::Broken("a listed key has no value: " + key);
            const std::string value = ini.ReadString(section, key, "\x01");
            int number = 0;
            const bool isNumber = ParseProfileInt(value, number);
            const int fallback = isNumber ? ~number : 7;
            if (ini.ReadInteger(section, key, fallback) != (isNumber ? number : fallback))
                fuzz::Broken("ReadInteger and ParseProfileInt disagree on \"" + value + "\"");
            (void)ini.ReadBool(section, key, false);
        }
    }

    const std::string text = ini.ToText();
    const std::string again = TIniFile::Parse(text).ToText();
    if (IsValidUtf8(bytes) && bytes.substr(0, 3) != "\xEF\xBB\xBF" && again != text)
        fuzz::Broken("an INI text changes when it is written, parsed and written again");
    return 0;
}
