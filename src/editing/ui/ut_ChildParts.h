#pragma once
// What the files of the project window (ut_Child*.cpp) share and no other
// code uses: the navigation tree's item roles, the views of one sub-project
// and the short string conversion.

#include "editing/ui/ut_Child.h"

#include <QString>

#include <map>
#include <memory>
#include <string>

namespace kv {
namespace childparts {

constexpr int kKindRole = Qt::UserRole + 1;  // "ROOT", "PROJECT", "SPRJ", "PAGE", "QTZYXM"
constexpr int kIndexRole = Qt::UserRole + 2; // sub-project index of SPRJ and PAGE nodes

inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace childparts

// The views of one sub-project, by grid name.
struct TfrmChild::TSubViews {
    std::map<QString, std::unique_ptr<TDataControl>> views;
    bool bound = false;
};

} // namespace kv
