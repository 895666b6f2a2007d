// Edits kept for later: the unsaved text of an editor that had to go without
// the user's answer (the program was told to stop, the server logged the user
// out), and the offer to bring it back.
//
// The text goes into the edit's ".save" file beside the local copy, and a
// note of five lines in the data folder says whose it is: the address, the
// server path, the name, the local copy and the CR LF flag. The note stays
// until the user has answered the offer (dialog kind 8), which the frame loop
// makes at start-up and after a login succeeds, on the same address only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "app/state.h"

// What the note of kept edits holds.
struct Отложенные_правки {
    std::string адрес;  // as typed when they were kept
    std::string путь;   // the file's server path
    std::string имя;
    std::string копия;  // the local copy; the text is in копия + ".save"
    int64_t crlf = 0;
};

// The note's file in the data folder.
std::string путь_отложенных();
// The note read back; false when there is none or it is not whole.
bool прочитать_отложенные(Отложенные_правки& правки);
// The ".save" file of a local copy as the user finds it: "~/.undra-проводник/кэш/…".
std::string показ_сохранения(const std::string& копия);
// Writes the editor's text into its ".save" file and the note beside it;
// true when both are on the disk. The login screen then says where they are.
bool отложить_правки(Состояние& состояние, const Тексты& строки);
// On the login screen with the editor's lines left behind (the server refused
// the token while the editor was open): keeps unsaved edits for the next
// login and empties the editor.
void уберечь_правки_при_выходе(Состояние& состояние, Тексты& строки);
// Offers the kept edits of this address, when there are any: dialog kind 8
// and a status message saying where they lie. Nothing while a dialog or the
// run question is open.
void предложить_правки(Состояние& состояние);
// The answer to the offer: Return or "Открыть в редакторе" opens the kept
// text in the editor, still unsaved; Escape or "Отмена" leaves it in its
// file. Either way the note goes.
void событие_вопроса_возврата(Состояние& состояние, const SDL_Event& событие_sdl,
                              Тексты& строки);
