#pragma once
// Why a library folder shows no blocks. The directory pane's status letter is the same "D" for
// each of these; the Item Properties text says which.
#include <string>

// "" when the folder can be listed and holds drawings; else "The folder does not exist.",
// "This is not a folder.", "The folder cannot be read." or "The folder holds no drawings.".
std::string FolderProblemText(const std::string& path);
