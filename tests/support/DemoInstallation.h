#pragma once

class TestDataModule;

// The demo installation in a test's program folder and database: the report
// files and scripts of demo/Report, "Report.ini" with its contract, and the
// demo data. Call before the data module starts.
void InstallDemo(TestDataModule& module);

// A firm's persons, contracts, orders and instructions on top of the demo
// (demo/firm.sql) at a scale of a mid-sized firm's (0.01: 2,000 persons,
// 3,000 contracts, 20,000 orders). Call after InstallDemo.
void InstallFirm(TestDataModule& module, double scale);
