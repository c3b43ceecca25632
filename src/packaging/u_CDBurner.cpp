#include "packaging/u_CDBurner.h"

#include <libisofs/libisofs.h>
#include <libburn/libburn.h>

#include <chrono>
#include <thread>

namespace fs = std::filesystem;

// libburn declares its types in namespace burn in C++, libisofs its
// burn_source outside it: the same structure under two names.
using namespace burn;
using TIsoSource = ::burn_source;
using TBurnSource = burn::burn_source;

namespace kv {
namespace {

// libburn and libisofs are set up once per process and stay: their
// threads (drive scans, the image writer) may outlive one burner, and a
// second set-up after burn_finish() is not safe.
bool LibrariesReady() {
    static const bool ok = [] {
        if (burn_initialize() != 1 || iso_init() < 0)
            return false;
        // Messages are read by the program, never printed.
        burn_msgs_set_severities(const_cast<char*>("ALL"), const_cast<char*>("NEVER"), const_cast<char*>("kvbd: "));
        iso_set_msgs_severities(const_cast<char*>("NEVER"), const_cast<char*>("NEVER"), const_cast<char*>("kvbd"));
        // File names on disk are UTF-8 whatever the locale says; Joliet
        // needs them decoded to write Chinese names.
        iso_set_local_charset(const_cast<char*>("UTF-8"), 0);
        return true;
    }();
    return ok;
}

int CountFiles(const fs::path& folder) {
    int n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        n += it->is_regular_file(ec);
    return n;
}

} // namespace

struct TCDBurner::Impl {
    bool ok = false;
    burn_drive_info* info = nullptr; // the grabbed drive
    std::string address;
    // The write in progress, alive until it is over.
    IsoImage* image = nullptr;
    TIsoSource* source = nullptr;
    burn_disc* disc = nullptr;
    burn_session* session = nullptr;
    burn_track* track = nullptr;
    burn_write_opts* options = nullptr;
    bool started = false;

    burn_drive* Drive() const { return info ? info->drive : nullptr; }
};

TCDBurner::TCDBurner() : d_(std::make_unique<Impl>()) {
    d_->ok = LibrariesReady();
    if (!d_->ok)
        error_ = "libburn/libisofs 初始化失败";
}

TCDBurner::~TCDBurner() {
    if (d_->Drive()) {
        if (d_->started && burn_drive_get_status(d_->Drive(), nullptr) != BURN_DRIVE_IDLE) {
            burn_drive_cancel(d_->Drive());
            while (burn_drive_get_status(d_->Drive(), nullptr) != BURN_DRIVE_IDLE)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        FreeWrite();
        burn_drive_release(d_->Drive(), 0);
        burn_drive_info_free(d_->info);
        d_->info = nullptr;
    }
}

bool TCDBurner::Initialized() const {
    return d_->ok;
}

std::vector<TBurnDrive> TCDBurner::ScanDrives() {
    std::vector<TBurnDrive> drives;
    if (!d_->ok)
        return drives;
    // Only the addresses are wanted: no drive stays open after the scan.
    burn_drive_info* infos = nullptr;
    unsigned int count = 0;
    if (d_->info)
        return drives;
    int scanned = 0;
    while ((scanned = burn_drive_scan(&infos, &count)) == 0) // the scan runs on libburn's thread
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (scanned > 0) {
        for (unsigned int i = 0; i < count; ++i) {
            char adr[BURN_DRIVE_ADR_LEN] = {};
            burn_drive_get_adr(&infos[i], adr);
            std::string name = std::string(infos[i].vendor) + " " + infos[i].product;
            drives.push_back({adr, name + " (" + adr + ")"});
            burn_drive_info_forget(&infos[i], 0);
        }
        burn_drive_info_free(infos);
    }
    return drives;
}

bool TCDBurner::Grab(const std::string& address) {
    error_.clear();
    if (!d_->ok) {
        error_ = "libburn/libisofs 初始化失败";
        return false;
    }
    if (d_->info) {
        if (d_->address == address)
            return true;
        FreeWrite();
        burn_drive_release(d_->Drive(), 0);
        burn_drive_info_free(d_->info);
        d_->info = nullptr;
        d_->address.clear();
    }
    burn_drive_info* infos = nullptr;
    if (burn_drive_scan_and_grab(&infos, const_cast<char*>(address.c_str()), 1) != 1 || !infos) {
        error_ = "无法打开刻录机：" + address;
        for (const auto& m : Messages())
            error_ += "\n" + m.text;
        return false;
    }
    d_->info = infos;
    d_->address = address;
    return true;
}

bool TCDBurner::Grabbed() const {
    return d_->info != nullptr;
}

const std::string& TCDBurner::Address() const {
    return d_->address;
}

bool TCDBurner::WaitReady(int ms) {
    if (!d_->Drive())
        return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const burn_disc_status s = burn_disc_get_status(d_->Drive());
        if (s != BURN_DISC_UNREADY && burn_drive_get_status(d_->Drive(), nullptr) == BURN_DRIVE_IDLE)
            return s != BURN_DISC_EMPTY;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool TCDBurner::ReadDisc(TDiscState& state) {
    state = {};
    if (!d_->Drive())
        return false;
    switch (burn_disc_get_status(d_->Drive())) {
    case BURN_DISC_BLANK:
        state.present = state.blank = true;
        return true;
    case BURN_DISC_APPENDABLE:
        state.present = state.appendable = true;
        return true;
    case BURN_DISC_FULL:
        state.present = state.full = true;
        return true;
    case BURN_DISC_EMPTY:
        return true;
    default: // unready, unsuitable, unknown
        return false;
    }
}

int TCDBurner::MaxWriteSpeed() {
    return d_->Drive() ? burn_drive_get_write_speed(d_->Drive()) : 0;
}

void TCDBurner::FreeWrite() {
    if (d_->options)
        burn_write_opts_free(d_->options);
    if (d_->disc)
        burn_disc_free(d_->disc);
    if (d_->session)
        burn_session_free(d_->session);
    if (d_->track)
        burn_track_free(d_->track);
    if (d_->source) {
        // After a failed write the image generator may still be at work:
        // stop it before its data goes.
        TBurnSource* source = reinterpret_cast<TBurnSource*>(d_->source);
        size_t size = 0, free = 0;
        if (iso_ring_buffer_get_status(d_->source, &size, &free) == 1 && source->version >= 1 && source->cancel) {
            source->cancel(source);
            for (int i = 0; i < 100 && iso_ring_buffer_get_status(d_->source, &size, &free) == 1; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        burn_source_free(source);
    }
    if (d_->image)
        iso_image_unref(d_->image);
    d_->options = nullptr;
    d_->disc = nullptr;
    d_->session = nullptr;
    d_->track = nullptr;
    d_->source = nullptr;
    d_->image = nullptr;
    d_->started = false;
}

bool TCDBurner::StartWrite(const fs::path& folder, const std::string& volume, int& files) {
    error_.clear();
    files = 0;
    burn_drive* drive = d_->Drive();
    if (!drive) {
        error_ = "没有选择刻录机";
        return false;
    }
    FreeWrite();
    files = CountFiles(folder);
    if (files == 0)
        return false;

    d_->options = burn_write_opts_new(drive);
    burn_write_opts_set_perform_opc(d_->options, 1);
    burn_write_opts_set_underrun_proof(d_->options, 1);
    burn_write_opts_set_multi(d_->options, 1); // not finalised: the disc takes more later
    burn_drive_set_speed(drive, 0, 0);         // the fastest

    // The image starts where the disc can take data.
    int lba = 0, nwa = 0;
    if (burn_disc_get_status(drive) == BURN_DISC_APPENDABLE &&
        burn_disc_track_lba_nwa(drive, d_->options, 0, &lba, &nwa) <= 0) {
        error_ = ">>> ERROR GETTING NEXT WRITABLE ADDRESS";
        FreeWrite();
        return false;
    }
    if (nwa < 0)
        nwa = 0;

    if (iso_image_new(volume.c_str(), &d_->image) < 0 ||
        iso_tree_add_dir_rec(d_->image, iso_image_get_root(d_->image), folder.c_str()) < 0) {
        error_ = "无法建立光盘映像：" + folder.string();
        FreeWrite();
        return false;
    }
    IsoWriteOpts* iso = nullptr;
    if (iso_write_opts_new(&iso, 0) < 0) {
        error_ = "无法建立光盘映像";
        FreeWrite();
        return false;
    }
    iso_write_opts_set_iso_level(iso, 2);
    iso_write_opts_set_joliet(iso, 1);
    iso_write_opts_set_joliet_longer_paths(iso, 1);
    iso_write_opts_set_ms_block(iso, static_cast<uint32_t>(nwa));
    const int made = iso_image_create_burn_source(d_->image, iso, &d_->source);
    iso_write_opts_free(iso);
    if (made < 0) {
        error_ = "无法建立光盘映像";
        FreeWrite();
        return false;
    }

    d_->disc = burn_disc_create();
    d_->session = burn_session_create();
    d_->track = burn_track_create();
    burn_track_define_data(d_->track, 0, 0, 1, BURN_MODE1);
    if (burn_track_set_source(d_->track, reinterpret_cast<TBurnSource*>(d_->source)) != BURN_SOURCE_OK) {
        error_ = "无法建立光盘映像";
        FreeWrite();
        return false;
    }
    burn_session_add_track(d_->session, d_->track, BURN_POS_END);
    burn_disc_add_session(d_->disc, d_->session, BURN_POS_END);
    char reasons[BURN_REASONS_LEN] = {};
    bool writable = burn_write_opts_auto_write_type(d_->options, d_->disc, reasons, 0) != BURN_WRITE_NONE;
    if (!writable && d_->address.rfind("stdio:", 0) == 0) {
        // An image file has no sessions to leave open.
        burn_write_opts_set_multi(d_->options, 0);
        reasons[0] = '\0';
        writable = burn_write_opts_auto_write_type(d_->options, d_->disc, reasons, 0) != BURN_WRITE_NONE;
    }
    if (!writable) {
        error_ = std::string("光盘不能写入：") + reasons;
        FreeWrite();
        return false;
    }
    Messages(); // what the choice of the write mode said is no news of the write
    burn_disc_write(d_->options, d_->disc);
    d_->started = true;
    return true;
}

TBurnCounters TCDBurner::Counters() {
    TBurnCounters c;
    if (!d_->Drive() || !d_->started)
        return c;
    burn_progress p{};
    const burn_drive_status s = burn_drive_get_status(d_->Drive(), &p);
    c.writing = s != BURN_DRIVE_IDLE;
    c.closing = s == BURN_DRIVE_CLOSING_TRACK || s == BURN_DRIVE_CLOSING_SESSION;
    c.sector = p.sector;
    c.sectors = p.sectors;
    return c;
}

std::vector<TCDBurner::TMessage> TCDBurner::Messages() {
    std::vector<TMessage> out;
    if (!d_->ok)
        return out;
    char text[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    int code = 0, os = 0;
    while (burn_msgs_obtain(const_cast<char*>("ALL"), &code, text, &os, severity) > 0)
        out.push_back({severity, text});
    return out;
}

bool TCDBurner::WroteWell() {
    return d_->Drive() && d_->started && burn_drive_wrote_well(d_->Drive()) == 1;
}

void TCDBurner::Eject() {
    if (!d_->Drive())
        return;
    FreeWrite();
    burn_drive_release(d_->Drive(), 1);
    burn_drive_info_free(d_->info);
    d_->info = nullptr;
    d_->address.clear();
}

} // namespace kv
