#pragma once
// kvbd-cli generate and burn: the tender or bid file of a project file, and
// a file written to a disc (or a disc image).

#include "core/u_Global.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace kv::cli {

// generate FILE --password P [--out FILE.zbs|.tbs] [--yes]: opens the
// project file (.QX, or the edition's .zbs/.tbs) as 打开 does and runs
// 生成标书 on it; the edition decides the side. Without --out the file goes
// where the save dialog proposes it. --yes answers the gate's question
// "是否忽视错误生成标书？" with Yes. Messages are printed as they are said;
// 0 when the file was generated.
int GenerateCommand(const std::vector<std::string>& positional, const std::map<std::string, std::string>& options,
                    const TFolders& folders, std::ostream& out);

// burn FILE --drive DRIVE [--volume NAME]: writes the file to the disc in
// DRIVE (a drive address such as /dev/sr0, or stdio:/path/image.iso for an
// image file) as the burn window does: Joliet, the session left open. The
// volume name defaults to the file's name without its extension. 0 when the
// write went well.
int BurnCommand(const std::vector<std::string>& positional, const std::map<std::string, std::string>& options,
                std::ostream& out);

} // namespace kv::cli
