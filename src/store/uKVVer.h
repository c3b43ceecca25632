#pragma once
// Converters of older record layouts. Each table has a chain of converter
// classes, one per layout version; a list holds the newest and reads older
// blocks through it. Writing always uses the newest layout.

#include <cstdint>
#include <memory>
#include <vector>

namespace kv {

class TVerControl {
public:
    virtual ~TVerControl() = default;

    // Builds a record of this version in `dest` from the previous version's
    // record held in Buffer.
    virtual void Convert(std::uint8_t* dest) = 0;
    virtual std::size_t RecordSize() const = 0;
    virtual int Version() const = 0;

    // Record bytes of a stored layout version (versions this chain does not
    // know count as 0).
    std::size_t RecordSize(int storedVersion) const;
    // Turns one stored record of `storedVersion` into a record of this
    // converter's version.
    void Convert(std::uint8_t* dest, const std::uint8_t* src, int storedVersion);

    TVerControl* Prev() const { return prev_.get(); }

protected:
    // Takes the previous version's converter (null for version 0).
    explicit TVerControl(std::unique_ptr<TVerControl> prev);
    std::vector<std::uint8_t> Buffer;

private:
    int Normalise(int storedVersion) const;
    std::unique_ptr<TVerControl> prev_;
};

// Newest converter of each record layout.
std::unique_ptr<TVerControl> NewJBXXConverter();       // TJBXXControlVer0
std::unique_ptr<TVerControl> NewFeeCalConverter();     // TFeeCal0VerControl
std::unique_ptr<TVerControl> NewOOUnitConverter();     // TOOUnitVerControlVer1
std::unique_ptr<TVerControl> NewFBFXConverter();       // TFBFXVerControlVer1
std::unique_ptr<TVerControl> NewDEQFConverter();       // TDEQF0VerControl
std::unique_ptr<TVerControl> NewDEHLConverter();       // TDEHLVerControlVer0
std::unique_ptr<TVerControl> NewRCJUnitConverter();    // TRCJUnitVerControlVer2
std::unique_ptr<TVerControl> NewPHBConverter();        // TPHBVerControlVer0
std::unique_ptr<TVerControl> NewPHBCLConverter();      // TPHBCLVerControlVer0
std::unique_ptr<TVerControl> NewConstructConverter();  // TConstructVerControlVer1
std::unique_ptr<TVerControl> NewConstructCLConverter();// TConstructCLVerControlVer0
std::unique_ptr<TVerControl> NewFSDConverter();        // TFSDVerControlVer0
std::unique_ptr<TVerControl> NewSSLConverter();        // TSSLVerControlVer0
std::unique_ptr<TVerControl> NewSSLGXConverter();      // TSSLGXVerControlVer0
std::unique_ptr<TVerControl> NewQTZYXMConverter();     // TQTZYXMControlVer0

} // namespace kv
