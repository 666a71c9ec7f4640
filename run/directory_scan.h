#pragma once
// Breadth-first walk of the drive under test over DirTable.
void ScanDirectoryTree();
