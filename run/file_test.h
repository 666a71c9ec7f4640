#pragma once
// Levels 1 and 2: opens and reads every file, logging failures to Kormilan.log.
void TestFiles();
