// Status messages, emptying a shared list and folder paths; see state.h.
#include "app/state.h"

#include "toolkit/text.h"

// Posts status text stamped with the current frame number, and joins or splits root-relative paths
// purely as strings.
void сказать(Состояние& состояние, const std::string& текст) {
    состояние.сообщение = обрезать(текст, 80);
    состояние.кадр_сообщения = состояние.кадр;
    состояние.перерисовать = true;
}

void очистить_тексты(Тексты& список) { список.clear(); }


std::string путь_внутри(const Состояние& состояние, const std::string& имя) {
    // Without this case a root entry would gain a leading "/".
    if (состояние.папка.empty()) return имя;
    return состояние.папка + "/" + имя;
}

std::string папка_выше(const std::string& путь) {
    const size_t черта = путь.rfind('/');
    if (черта == std::string::npos) return "";
    // For "a/b/c" the slash is at 3, giving "a/b".
    return путь.substr(0, черта);
}

std::string имя_из_пути(const std::string& путь) {
    const size_t черта = путь.rfind('/');
    if (черта == std::string::npos) return путь;
    // A trailing "/" yields "", since substr accepts a start equal to the length.
    return путь.substr(черта + 1);
}
