#!/usr/bin/python3
"""The anchor of bench_dataset_load: Python's sqlite3 reading the same table.

usage: sqlite_fetchall.py DATABASE [REPEATS]
Prints the best rows per second of `SELECT * FROM T` with fetchall().
"""
import sqlite3, sys, time

db = sqlite3.connect(sys.argv[1])
repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 3
best = 0.0
for _ in range(repeats):
    start = time.perf_counter()
    rows = db.execute("SELECT * FROM T").fetchall()
    best = max(best, len(rows) / (time.perf_counter() - start))
print(f"{best:.0f}")
