#pragma once
// Find in archives: which archives of a folder and its subfolders (files named *.img that open as
// an archive: VER2, or with their .dir beside them) hold an entry of a name, the name given as the
// contents window's filter takes it (a part of the name, or a pattern with * and ?). A hit is
// opened in a tab of the contents window with its entry selected.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace korvex::window {

// An entry found: the archive that holds it, its slot and its name.
struct FoundEntry {
    std::string archive;
    std::uint32_t slot = 0;
    std::string name;
    std::uint64_t bytes = 0;
};

struct FindResult {
    std::vector<FoundEntry> found;
    std::size_t archives = 0;                // read
    std::vector<std::string> unread;         // named *.img beside a .dir or begun with VER2, not read
};

// Looks through the folder and its subfolders, in name order. `between` runs after each archive
// (the window repaints meanwhile).
FindResult findInArchives(const std::string& folder, const std::string& name, const std::function<void()>& between);

class FindDialog : public QDialog {
public:
    explicit FindDialog(QWidget* parent);

    void setFolder(const QString& folder);
    // Opens a hit; the contents window puts its tabs here.
    std::function<void(const FoundEntry& hit)> openHit;
    // The folder dialog of "Browse..."; an empty answer means cancelled. Tests put a script here.
    std::function<QString(const QString& folder)> chooseFolder;

private:
    void find();
    void openCurrent();
    void updateButtons();

    QLineEdit* folderEdit_;
    QPushButton* browseButton_;
    QLineEdit* nameEdit_;
    QPushButton* findButton_;
    QTreeWidget* results_;
    QLabel* summary_;
    QPushButton* openButton_;
    std::vector<FoundEntry> found_;
};

} // namespace korvex::window
