#pragma once
// The list port over the window's file list; every call finds its row by the handle in constant
// time.

#include "commands/user_port.h"

namespace korvex::window {

class FileList;

class QtFileListPort : public commands::FileListPort {
public:
    explicit QtFileListPort(FileList* list) : list_(list) {}

    int rowCount() const override;
    RowId rowAt(int index) const override;
    std::string fileName(RowId row) const override;
    std::string folder(RowId row) const override;
    void removeRow(RowId row) override;

private:
    FileList* list_;
};

} // namespace korvex::window
