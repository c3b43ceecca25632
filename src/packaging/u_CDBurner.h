#pragma once
// The CD burner over libburn and libisofs: the drives of the machine, the
// state of the disc in one, and the writing of a folder as a Joliet image
// in an open session (not finalised). libburn writes on its own thread; the
// caller polls the counters and messages from its own.
//
// A drive address is what libburn takes: "/dev/sr0", or "stdio:/path/file"
// for an image file (used for images and by the tests).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kv {

struct TBurnDrive {
    std::string address;
    std::string name; // vendor and product, or the address
};

struct TDiscState {
    bool present = false;    // a disc (or an image file that can be written)
    bool blank = false;
    bool appendable = false; // an open session can take more
    bool full = false;       // closed, or cannot take data
};

struct TBurnCounters {
    bool writing = false;
    bool closing = false;     // the track or session is being closed
    std::int64_t sector = 0;  // 2048-byte blocks written
    std::int64_t sectors = 0; // blocks of the image
};

class TCDBurner {
public:
    TCDBurner();
    ~TCDBurner();
    TCDBurner(const TCDBurner&) = delete;
    TCDBurner& operator=(const TCDBurner&) = delete;

    // False when libburn or libisofs could not be set up.
    bool Initialized() const;
    // The optical drives the system shows.
    std::vector<TBurnDrive> ScanDrives();

    // Takes the drive (giving back the one held before); false, with the
    // reason in LastError(), when it cannot be opened.
    bool Grab(const std::string& address);
    bool Grabbed() const;
    const std::string& Address() const;
    // Waits up to `ms` for the drive to report a disc state; false when it
    // stays unready or shows no disc.
    bool WaitReady(int ms);
    // False when the disc information cannot be read.
    bool ReadDisc(TDiscState& state);
    // The fastest write speed the drive reports, in kB/s (0 unknown).
    int MaxWriteSpeed();

    // Builds a Joliet image of every file below `folder` (with subfolders)
    // at the disc's next writable address, named `volume`, and starts
    // writing it as a session that stays open: buffer-underrun protection
    // and power calibration on, the fastest speed. False, with the reason
    // in LastError(), when writing could not start. `files` is how many
    // files the image holds (0: nothing was started).
    bool StartWrite(const std::filesystem::path& folder, const std::string& volume, int& files);
    // The counters while writing; `writing` false once the write is over.
    TBurnCounters Counters();
    // Messages of the burner since the last call, with their severity
    // ("NOTE", "SORRY", "FAILURE", ...).
    struct TMessage {
        std::string severity, text;
    };
    std::vector<TMessage> Messages();
    // After writing: whether every block went to the disc.
    bool WroteWell();
    // Gives the drive back and opens its tray.
    void Eject();

    const std::string& LastError() const { return error_; }

private:
    void FreeWrite();
    struct Impl;
    std::unique_ptr<Impl> d_;
    std::string error_;
};

} // namespace kv
