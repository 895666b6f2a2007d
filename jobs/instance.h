// The job-slot folder of this client process.
//
// Every running client keeps its slot files (задачаN.*) in a folder of its
// own, "задачи/<pid>-XXXXXX" in the data folder, so two windows of one user
// never take each other's replies. The settings, the header file and the
// cache stay shared. The one thing not to miss: a folder is alive exactly
// while its owner holds an flock on the folder's "замок" file. The kernel
// drops that lock when the process dies, so neither a crash nor a process id
// handed out again can make a dead folder look alive, or a live one dead.
// New folders are made, and dead ones swept, only under the shared lock
// "задачи/замок", so no sweep ever sees a folder whose owner has not yet
// locked it.
#pragma once

#include <string>

// This process's slot folder in the current data folder, claimed on first
// use; claiming first sweeps the folders of clients no longer running
// (their jobs stopped, their files removed). When the data folder is
// missing, a path in a folder that does not exist, so every job fails to
// start rather than landing where another window would read it.
std::string папка_задач();
// Removes this process's slot folder and lets go of its lock (at exit, after
// its jobs were stopped).
void освободить_папку_задач();
// Takes the shared lock without waiting; -1 when another client holds it now
// or the data folder is missing.
int занять_общий_замок();
void отпустить_общий_замок(int замок);
// True when a client other than this one runs on the current data folder.
// Meant to be asked under the shared lock, so none can start meanwhile.
bool работают_другие();
