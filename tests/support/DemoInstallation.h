#pragma once

class TestDataModule;

// The demo installation in a test's program folder and database: the report
// files and scripts of demo/Report, "Report.ini" with its contract, and the
// demo data. Call before the data module starts.
void InstallDemo(TestDataModule& module);
