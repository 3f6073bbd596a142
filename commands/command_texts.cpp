#include "commands/commands.h"

#include "engine/img_file.h"
#include "engine/names.h"
#include "platform/path.h"

#include <chrono>
#include <cstdio>

namespace korvex::app {

namespace texts {

std::string utcTime(std::int64_t secondsSinceEpoch) {
    namespace ch = std::chrono;
    const ch::sys_seconds t{ch::seconds{secondsSinceEpoch}};
    const ch::sys_days day = ch::floor<ch::days>(t);
    const ch::year_month_day date{day};
    const ch::hh_mm_ss<ch::seconds> time{t - day};
    char text[64];
    std::snprintf(text, sizeof text, "%02d.%02d.%02d  %02d:%02d:%02d",
                  static_cast<int>(static_cast<unsigned>(date.day())),
                  static_cast<int>(static_cast<unsigned>(date.month())), static_cast<int>(date.year()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

std::string seconds(std::uint64_t milliseconds) {
    // Integer arithmetic, so no locale can turn the point into a comma.
    char fraction[4];
    std::snprintf(fraction, sizeof fraction, "%03u", static_cast<unsigned>(milliseconds % 1000));
    return std::to_string(milliseconds / 1000) + "." + fraction;
}

std::string extractReplaceQuestion(const std::string& outputPath, std::uint64_t existingSize,
                                   std::int64_t existingLastWrite, std::uint64_t entryBytes) {
    // The whole size: a file of 4 GiB or more must not show as a small or negative number.
    return "\"" + outputPath + "\" уже существует.\n\nЗаменить имеющийся файл\nразмер: " +
           std::to_string(existingSize) + "b\nдата изменения: " + utcTime(existingLastWrite) +
           "\n\nИзвлекаемым файлом?\nразмер: " + std::to_string(entryBytes) + "b";
}

std::string extractFailure(const std::string& outputPath, const std::string& errorPath,
                           const std::string& errorText) {
    return "Не удалось сохранить файл\n" + outputPath + "\n\nОшибка при работе с файлом\n" +
           errorPath + "\n" + errorText;
}

std::string extractedReport(int extracted) { return "Извлечено: " + std::to_string(extracted); }

std::string replaceFailure(const std::string& path, const std::string& errorPath,
                           const std::string& errorText) {
    return "Не удалось добавить/заменить\n" + path + "\n\nОшибка при работе с файлом\n" +
           errorPath + "\n" + errorText;
}

std::string replacedReport(int replaced, int added) {
    return "Завершено\n\nЗаменено: " + std::to_string(replaced) +
           "\nДобавлено: " + std::to_string(added);
}

std::string rebuildQuestion(const std::string& archivePath) {
    return "Пересобрать архив\n\"" + archivePath + "\"?";
}

std::string rebuildFailure(const std::string& tempPath, const std::string& errorPath,
                           const std::string& errorText) {
    return "Не удалось создать архив\n" + tempPath + "\n\nОшибка при работе с файлом\n" +
           errorPath + "\n" + errorText;
}

std::string swapFailure(const std::string& target, const std::string& temp,
                        const std::string& errorText) {
    return "Не удалось заменить\n\"" + target + "\"\nфайлом\n\"" + temp + "\"\n\n" + errorText;
}

std::string rebuiltReport(std::uint64_t milliseconds) {
    return "Архив пересобран за " + seconds(milliseconds) + " сек.";
}

std::string shadowedHeading(std::size_t count) {
    return "Не извлечено записей с повторяющимся именем: " + std::to_string(count) +
           " (по этому имени находится другая запись)";
}

std::string shadowedLine(std::uint32_t slot, const std::string& name, std::uint32_t foundSlot) {
    return "слот " + std::to_string(slot) + ": " + name + " (извлечена запись слота " +
           std::to_string(foundSlot) + ")";
}

std::string deleteQuestion(const std::string& archivePath, std::size_t entries) {
    return "Удалить из архива\n\"" + archivePath + "\"\nзаписей: " + std::to_string(entries) +
           "?\n\nВы уверены?";
}

std::string deleteFailure(const std::string& archivePath, const std::string& errorPath,
                          const std::string& errorText) {
    return "Не удалось удалить записи из архива\n" + archivePath +
           "\n\nОшибка при работе с файлом\n" + errorPath + "\n" + errorText;
}

std::string deletedReport(int deleted) { return "Удалено: " + std::to_string(deleted); }

std::string renameFailure(const std::string& oldName, const std::string& newName,
                          const std::string& errorPath, const std::string& errorText,
                          bool tooLong) {
    std::string text = "Не удалось переименовать\n" + oldName + "\nв\n" + newName +
                       "\n\nОшибка при работе с файлом\n" + errorPath + "\n" + errorText;
    if (tooLong) text += "\nИмя записи в архиве - не длиннее 24 байт.";
    return text;
}

std::string renamedReport(const std::string& oldName, const std::string& newName) {
    return "Переименовано\n" + oldName + "\nв\n" + newName;
}

std::string notInArchive(const std::string& name) { return "Нет в архиве: " + name; }

std::string longNameWarning(const std::string& fileName, const std::string& storedAs) {
    return "Имя длиннее 24 байт: " + fileName + "\nв архиве будет записано как " + storedAs;
}

std::string checkFailure(const std::string& archivePath, const std::string& errorPath,
                         const std::string& errorText) {
    return "Не удалось проверить IMG архив\n" + archivePath + "\n\nОшибка при работе с файлом\n" +
           errorPath + "\n" + errorText;
}

std::string entryLabel(std::uint32_t slot, const std::string& shownName) {
    return "слот " + std::to_string(slot) + " \"" + shownName + "\"";
}

std::string finding(const engine::Finding& f,
                    const std::function<std::string(std::uint32_t slot)>& entry) {
    using engine::FindingKind;
    const auto n = [](std::uint64_t v) { return std::to_string(v); };
    const auto first = [&] { return entry(f.entrySlots.at(0)); };
    switch (f.kind) {
    case FindingKind::Overlap:
        return "перекрытие: " + first() + " и " + entry(f.entrySlots.at(1)) +
               " занимают общие блоки";
    case FindingKind::OverDirectory:
        return "на каталоге: данные " + first() + " лежат на заголовке и записях каталога";
    case FindingKind::PastEnd:
        return "за концом файла: данные " + first() + " лежат за концом файла данных";
    case FindingKind::PartlyPastEnd:
        return "за концом файла: данные " + first() + " выходят за конец файла данных (в файле " +
               n(f.value) + " байт из них)";
    case FindingKind::EqualKeys: {
        std::string text = "одно имя: ";
        for (std::size_t i = 0; i < f.entrySlots.size(); ++i)
            text += (i > 0 ? ", " : "") + entry(f.entrySlots[i]);
        return text + "; по имени находится " + entry(f.entrySlots.back()) +
               ", остальные скрыты";
    }
    case FindingKind::EmptyName:
        return "пустое имя: " + first() + " не найти по имени";
    case FindingKind::NotPlainName:
        return "не имя файла: имя " + first() + " содержит /, \\, управляющий байт или ..";
    case FindingKind::SizeHalves:
        return "размер по половинам: " + first() +
               " в VER2 имеет ненулевые старшие 16 бит размера; игры читают размер как два "
               "16-битных числа: " +
               n(f.value) + " блоков и " + n(f.value2) + " во второй половине";
    case FindingKind::TooLargeToStream:
        return "слишком большая запись: " + first() + " занимает " + n(f.value) +
               " блоков, больше 65535, столько игры не подгружают";
    case FindingKind::DirectoryTail:
        return "хвост .dir: длина файла .dir не кратна 32, последние " + n(f.value) +
               " байт не читаются";
    case FindingKind::CountPastEnd:
        return "счётчик: в заголовке " + n(f.value) + " записей, в файле помещается " + n(f.value2);
    }
    return {};
}

std::string checkSummary(const engine::CheckSummary& summary) {
    const auto n = [](std::uint64_t v) { return std::to_string(v); };
    std::string text = "Записей: " + n(summary.entries) + "\nРазмер архива: " +
                       n(summary.archiveBytes) + " байт\nВ записях: " + n(summary.entryBytes) +
                       " байт\nСвободно между записями и после них: " + n(summary.freeBytes) +
                       " байт\n";
    if (summary.reclaimable >= 0)
        text += "Пересборка освободит: " + n(static_cast<std::uint64_t>(summary.reclaimable)) + " байт";
    else
        text += "Пересборка увеличит архив на: " +
                n(static_cast<std::uint64_t>(-summary.reclaimable)) + " байт";
    return text;
}

std::string checkClean() { return "Ошибок не найдено"; }

std::string infoHeader(bool singleFile, const std::string& imgPath, const std::string& dirPath) {
    std::string text = std::string("Формат: ") +
                       (singleFile ? "VER2 (один файл)" : ".dir и .img (два файла)") +
                       "\nФайл данных: " + imgPath + "\n";
    if (!singleFile) text += "Каталог: " + dirPath + "\n";
    return text;
}

} // namespace texts

bool isPlainFileName(std::string_view name) { return engine::isPlainFileName(name); }

RebuildPaths rebuildPaths(const std::string& archivePath) {
    RebuildPaths p;
    p.data = archivePath;
    p.dir = engine::directoryPathFor(archivePath);
    p.tempData = platform::replaceExtension(archivePath, ".temp.img");
    // The same rule by which the engine names the directory file it creates beside the data.
    p.tempDir = engine::directoryPathFor(p.tempData);
    return p;
}

} // namespace korvex::app
