// The current server folder and the back-and-forward history of visited
// folders; the path functions they use are the shared ones of app/state.h.
//
// Called by the connection (root folder at connect), the browser's keys and
// clicks, the dialogs, the editor and the frame loop (after an upload or a
// save, jobs/outcome.h). Every change of folder, page,
// sort order or search ends in `перейти_без_истории`, which resets the view
// and starts the listing request. Paths are relative to the server root with
// no "/" at either end; the root is "". A history stack is a text of lines,
// one path each, every line ending in LF, newest last: the root is a lone LF.
#pragma once

#include <cstdint>
#include <string>

struct Состояние;

// Shows the folder without touching the history and requests its listing.
void перейти_без_истории(Состояние& состояние, const std::string& путь);
// Goes to the folder, pushing the current one onto the back history.
void перейти(Состояние& состояние, const std::string& путь);
// Goes back one step; nothing at all when the back history is empty.
void шаг_назад(Состояние& состояние);
// Goes forward one step; nothing at all when the forward history is empty.
void шаг_вперёд(Состояние& состояние);
// Empties both history stacks.
void сбросить_историю(Состояние& состояние);

// Byte offset at which the stack's last line begins.
int64_t начало_верха(const std::string& стек);
// The last line without its LF; "" for an empty stack.
std::string верх_стека(const std::string& стек);
// The stack without its last line; "" for an empty stack.
std::string без_верха(const std::string& стек);
// The stack cut to whole lines, roughly its newest 2000 bytes, once it
// reaches 4000 bytes; shorter stacks unchanged.
std::string укоротить_стек(const std::string& стек);
