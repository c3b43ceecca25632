#pragma once
// What the main window's 插页设置 and 列设置 need from the project window.

class QTabWidget;

namespace kv {

class ISettingsHost {
public:
    virtual ~ISettingsHost() = default;
    // The page control whose pages the page settings list.
    virtual QTabWidget* PageControl() const = 0;
    // Reads Config.ini again and applies the pages' captions, visibility and
    // row buttons (the navigation tree follows).
    virtual void ReapplyPageSettings() = 0;
    // The column settings of the grid that last had the focus; after 确定
    // that grid's columns are applied again. False when nothing was written.
    virtual bool EditFocusedGridColumns() = 0;
};

} // namespace kv
