#pragma once
// Scripted stand-ins for the window: they record every box and answer from a queue.

#include "commands/user_port.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace korvex::test {

struct ShownBox {
    std::string text;
    commands::Icon icon;
    commands::Buttons buttons;
};

class FakeUserPort : public commands::UserPort {
public:
    // Answers given in order; when the queue is empty a box is answered with `fallback`.
    std::deque<commands::Button> answers;
    commands::Button fallback = commands::Button::Ok;
    std::vector<ShownBox> boxes;

    // Folder picker: a folder to return, or none for a cancelled dialog.
    bool folderPicked = true;
    std::string pickedFolder;
    std::vector<std::string> folderDialogs; // the starting folder of each showing
    std::string lastFolderTitle;

    int maximum = 0;
    int position = 0;
    std::vector<int> positions; // every position set, in order
    int eventsProcessed = 0;

    // The user acting while a box is open ("close the other program, then press Try Again"), or
    // while the window handles its events.
    std::function<void(const ShownBox&)> whileOpen;
    std::function<void()> onEvents;
    // The user's stop, asked after each entry: true stops the command there.
    std::function<bool()> stopWhen;
    int stopsAsked = 0;
    bool tellsLeft = false; // as the window's port: a report after a stop says what was left

    commands::Button message(const std::string& text, commands::Icon icon,
                             commands::Buttons buttons) override {
        boxes.push_back({text, icon, buttons});
        commands::Button b = fallback;
        if (!answers.empty()) {
            b = answers.front();
            answers.pop_front();
        }
        if (whileOpen) whileOpen(boxes.back());
        return b;
    }
    bool browseForFolder(std::string& folder, const std::string& title) override {
        folderDialogs.push_back(folder);
        lastFolderTitle = title;
        if (!folderPicked) return false;
        folder = pickedFolder;
        return true;
    }
    void setProgressMaximum(int m) override { maximum = m; }
    void setProgressPosition(int p) override {
        position = p;
        positions.push_back(p);
    }
    int progressPosition() const override { return position; }
    void processEvents() override {
        ++eventsProcessed;
        if (onEvents) onEvents();
    }
    bool stopRequested() override {
        ++stopsAsked;
        return stopWhen && stopWhen();
    }
    bool tellsWhatWasLeft() const override { return tellsLeft; }
};

class FakeFileListPort : public commands::FileListPort {
public:
    struct Row {
        RowId id;
        std::string fileName;
        std::string folder;
    };
    std::vector<Row> rows;

    // Adds a row for a full path.
    RowId add(const std::string& path) {
        const std::size_t sep = path.rfind('/');
        const RowId id = ++lastId_;
        rows.push_back({id, sep == std::string::npos ? path : path.substr(sep + 1),
                        sep == std::string::npos ? std::string() : path.substr(0, sep + 1)});
        return id;
    }
    int rowCount() const override { return static_cast<int>(rows.size()); }
    RowId rowAt(int index) const override { return rows.at(static_cast<std::size_t>(index)).id; }
    std::string fileName(RowId row) const override { return get(row).fileName; }
    std::string folder(RowId row) const override { return get(row).folder; }
    void removeRow(RowId row) override {
        std::erase_if(rows, [&](const Row& r) { return r.id == row; });
    }

private:
    const Row& get(RowId id) const {
        for (const auto& r : rows)
            if (r.id == id) return r;
        static const Row none{};
        return none;
    }
    RowId lastId_ = 0;
};

} // namespace korvex::test
