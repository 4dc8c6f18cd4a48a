-- A firm's worth of clients on top of demo/data.sql: persons, their contracts,
-- the contracts' orders and one delivery instruction a contract of the
-- statement run. The sizes come from the one row of FIRM_SIZE, made by the
-- loader before this script (bench/firm-data, or the tests at a small scale);
-- a mid-sized firm is 200,000 persons, 300,000 contracts, 2,000,000 orders.
-- Written in the SQL both SQLite and PostgreSQL (with demo/postgresql-demo.sql) run.

WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n, FIRM_SIZE WHERE i < PERSONS - 1),
  first(k, v) AS (VALUES (0, 'Ana'), (1, 'Marko'), (2, 'Špela'), (3, 'Janez'), (4, 'Maja'), (5, 'Luka'), (6, 'Nina'), (7, 'Rok'), (8, 'Eva'), (9, 'Tomaž'), (10, 'Mojca'), (11, 'Andrej')),
  last(k, v) AS (VALUES (0, 'Novak'), (1, 'Horvat'), (2, 'Kovačič'), (3, 'Krajnc'), (4, 'Zupančič'), (5, 'Potočnik'), (6, 'Kovač'), (7, 'Mlakar'), (8, 'Kos'), (9, 'Vidmar'), (10, 'Golob'), (11, 'Turk'), (12, 'Božič'), (13, 'Kralj'), (14, 'Korošec'), (15, 'Zupan'), (16, 'Bizjak'), (17, 'Hribar'), (18, 'Kotnik'), (19, 'Rozman')),
  street(k, v) AS (VALUES (0, 'Cankarjeva'), (1, 'Gregorčičeva'), (2, 'Levstikova'), (3, 'Vodnikova'), (4, 'Aškerčeva'), (5, 'Tržaška'), (6, 'Celovška')),
  place(k, pst, mst) AS (VALUES (0, '1000', 'Ljubljana'), (1, '2000', 'Maribor'), (2, '3000', 'Celje'), (3, '4000', 'Kranj'), (4, '6000', 'Koper'), (5, '8000', 'Novo mesto'), (6, '5000', 'Nova Gorica'))
INSERT INTO OSB (SFOSB, IME, NZV, NSL, PST, MST, DVS, DZ, SFDRZ, EML)
SELECT 1000000 + i, first.v, last.v, street.v || ' ' || (i % 90 + 1), place.pst, place.mst, CAST(50000000 + i AS VARCHAR(20)), 'N', 'SI',
       'oseba' || (1000000 + i) || '@example.com'
FROM n
JOIN first ON first.k = i % 12
JOIN last ON last.k = (i / 12) % 20
JOIN street ON street.k = i % 7
JOIN place ON place.k = (i / 7) % 7;

-- Contracts over ten years in both units and all lines of business, three for every two persons,
-- each named by its client and its KDD mark
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n, FIRM_SIZE WHERE i < CONTRACTS - 1)
INSERT INTO POG (IDPOG, SFOSB, SFORG, SFDJV, DAN, KRTKDD, NZV)
SELECT 10000000 + i, OSB.SFOSB, 1 + i % 2, substr('ULNXC', i % 5 + 1, 1),
       date('2015-01-01', '+' || (i % 3650) || ' days'), 'KDD' || (10000000 + i),
       OSB.NZV || ' ' || OSB.IME || ', KDD' || (10000000 + i)
FROM n CROSS JOIN FIRM_SIZE
JOIN OSB ON OSB.SFOSB = 1000000 + i % PERSONS;

-- Their orders, spread over the contracts and the ten years
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n, FIRM_SIZE WHERE i < ORDERS - 1)
INSERT INTO NRC (IDNRC, IDPOG, STNRC, DOGNRC, SPR, SFTRG, SFNRC, LOT, SFVP)
SELECT 100000000 + i, 10000000 + (i * 7) % CONTRACTS, 'F-' || (100000000 + i), substr('PPOO', i % 4 + 1, 1),
       datetime('2015-01-05 09:00:00', '+' || (i % 3650) || ' days', '+' || (i % 8) || ' hours'), 1,
       substr('NPK', i % 3 + 1, 1), 10 + (i * 37) % 500 + (i % 4) * 0.25, 1
FROM n, FIRM_SIZE;

-- One delivery instruction a contract for the statement run: two in three by mail, the rest no paper
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n, FIRM_SIZE WHERE i < CONTRACTS - 1)
INSERT INTO RPT_POG (IDRPTPOG, IDREPORT, IDPOG, VRSTA, NAVODILO, EMAIL, EMAIL1, EMAIL2, AKT)
SELECT 1000000 + i, 1, 10000000 + i, '', CASE WHEN i % 3 = 2 THEN 'POSTA_NE' ELSE 'EMAIL_DA' END,
       CASE WHEN i % 3 = 2 THEN '' ELSE 'pogodba' || (10000000 + i) || '@example.com' END, '', '', 'D'
FROM n, FIRM_SIZE;
UPDATE ID SET IDRPTPOG = (SELECT MAX(IDRPTPOG) FROM RPT_POG);

ANALYZE OSB;
ANALYZE POG;
ANALYZE NRC;
ANALYZE RPT_POG;
