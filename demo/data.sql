-- Demo data of the embedded database: the company, a few users, persons and
-- organisational units, and the report catalogue of the program POROCILA.
-- Every statement ends with ';' at the end of a line.

INSERT INTO OSB (SFOSB, IME, NZV, NSL, PST, MST, DVS, DZ, SFDRZ, EML) VALUES (2, '', 'Kym borzno posredniška hiša d.d.', 'Slovenska cesta 56', '1000', 'Ljubljana', '12345678', 'D', 'SI', 'info@kym.example');
INSERT INTO OSB (SFOSB, IME, NZV, NSL, PST, MST, DVS, DZ, SFDRZ, EML) VALUES (10, 'Ana', 'Novak', 'Trubarjeva 3', '1000', 'Ljubljana', '23456789', 'N', 'SI', 'ana.novak@example.com');
INSERT INTO OSB (SFOSB, IME, NZV, NSL, PST, MST, DVS, DZ, SFDRZ, EML) VALUES (11, 'Marko', 'Kovač', 'Glavni trg 7', '2000', 'Maribor', '34567890', 'N', 'SI', 'marko.kovac@example.com');
INSERT INTO OSB (SFOSB, IME, NZV, NSL, PST, MST, DVS, DZ, SFDRZ, EML) VALUES (12, 'Špela', 'Žagar', 'Prešernova 12', '4000', 'Kranj', '45678901', 'N', 'SI', 'spela.zagar@example.com');
INSERT INTO OSB (SFOSB, IME, NZV, NSL, PST, MST, DVS, DZ, SFDRZ, EML) VALUES (13, 'Janez', 'Čeh', 'Obala 22', '6320', 'Portorož', '56789012', 'N', 'SI', 'janez.ceh@example.com');

INSERT INTO ORG (SFORG, KRT, NZV, NSL, PST, MST, TEL, EML, DVS) VALUES (1, 'LJ', 'Poslovalnica Ljubljana', 'Slovenska cesta 56', '1000', 'Ljubljana', '01 234 56 78', 'lj@kym.example', '12345678');
INSERT INTO ORG (SFORG, KRT, NZV, NSL, PST, MST, TEL, EML, DVS) VALUES (2, 'MB', 'Poslovalnica Maribor', 'Glavni trg 1', '2000', 'Maribor', '02 345 67 89', 'mb@kym.example', '12345678');

INSERT INTO USR (USR, SFOSB, SFORG) VALUES ('demo', 10, 1);
INSERT INTO USR (USR, SFOSB, SFORG) VALUES ('marko', 11, 2);
INSERT INTO USR (USR, SFOSB, SFORG) VALUES ('spela', 12, 1);

INSERT INTO SFRGT (SFRGT, NZV) VALUES ('090', 'Porocila crystal vnos');
INSERT INTO RGT (IDRGT, USR, SFRGT) VALUES (1, 'demo', '090');

INSERT INTO DJV (SFDJV, NZV) VALUES ('U', 'Upravljanje premoženja');
INSERT INTO DJV (SFDJV, NZV) VALUES ('L', 'Borzno posredovanje');
INSERT INTO DJV (SFDJV, NZV) VALUES ('N', 'Naložbeno svetovanje');
INSERT INTO DJV (SFDJV, NZV) VALUES ('X', 'Skrbništvo');
INSERT INTO DJV (SFDJV, NZV) VALUES ('C', 'Investicijsko bančništvo');

INSERT INTO VLT (SFVLT, KRT, NZV) VALUES (978, 'EUR', 'Evro');
INSERT INTO VLT (SFVLT, KRT, NZV) VALUES (840, 'USD', 'Ameriški dolar');
-- Markets, securities and the code lists of the order confirmations
INSERT INTO TRG (SFTRG, NZV) VALUES (1, 'Ljubljanska borza');
INSERT INTO SFVP (SFVP, KRT, NZV, SFVLTNMN) VALUES (1, 'KRKG', 'Krka d.d.', 978);
INSERT INTO SIF (SSF, SIF, NZV) VALUES ('NRC', 'N', 'Nakup');
INSERT INTO SIF (SSF, SIF, NZV) VALUES ('NRC', 'P', 'Prodaja');
INSERT INTO SIF (SSF, SIF, NZV) VALUES ('NRC', 'K', 'Nakup na kredit');

INSERT INTO POG (IDPOG, SFOSB, SFORG, SFDJV, DAN, KRTKDD) VALUES (1001, 10, 1, 'U', '2024-01-15', 'KDD1001');
INSERT INTO POG (IDPOG, SFOSB, SFORG, SFDJV, DAN, KRTKDD) VALUES (1002, 11, 2, 'L', '2024-02-01', 'KDD1002');
INSERT INTO POG (IDPOG, SFOSB, SFORG, SFDJV, DAN, KRTKDD) VALUES (1003, 12, 1, 'U', '2024-03-05', 'KDD1003');
INSERT INTO POG (IDPOG, SFOSB, SFORG, SFDJV, DAN, KRTKDD) VALUES (1004, 13, 1, 'N', '2024-03-20', 'KDD1004');

INSERT INTO KATEGORIJE (ID_KATEGORIJA, OPIS_KATEGORIJE, PROGRAM) VALUES (1, 'Pogodbe', 'POROCILA');
INSERT INTO KATEGORIJE (ID_KATEGORIJA, OPIS_KATEGORIJE, PROGRAM) VALUES (2, 'Stranke', 'POROCILA');
INSERT INTO KATEGORIJE (ID_KATEGORIJA, OPIS_KATEGORIJE, PROGRAM) VALUES (3, 'Drugi program', 'DRUGO');

INSERT INTO POROCILA (ID_POROCILA, ID_KATEGORIJA, STEVILKA_POR, NASLOV_POR, DATOTEKA_POR, OPIS_POROCILA, FILTER_POROCILA) VALUES (1, 1, 1, 'Seznam pogodb', 'Pogodbe.rpt', '', '');
INSERT INTO POROCILA (ID_POROCILA, ID_KATEGORIJA, STEVILKA_POR, NASLOV_POR, DATOTEKA_POR, OPIS_POROCILA, FILTER_POROCILA) VALUES (2, 2, 1, 'Seznam strank', 'Stranke.rpt', '', '');
INSERT INTO POROCILA (ID_POROCILA, ID_KATEGORIJA, STEVILKA_POR, NASLOV_POR, DATOTEKA_POR, OPIS_POROCILA, FILTER_POROCILA) VALUES (3, 1, 2, 'Naročila po pogodbah', 'Narocila.rpt', '', '');
INSERT INTO POROCILA (ID_POROCILA, ID_KATEGORIJA, STEVILKA_POR, NASLOV_POR, DATOTEKA_POR, OPIS_POROCILA, FILTER_POROCILA) VALUES (4, 1, 3, 'Tečajnica', 'Tecaji.rpt', '', '');
INSERT INTO POROCILA (ID_POROCILA, ID_KATEGORIJA, STEVILKA_POR, NASLOV_POR, DATOTEKA_POR, OPIS_POROCILA, FILTER_POROCILA) VALUES (5, 1, 4, 'Izpisek naročil', 'Izpisek.rpt', 'Izpisek.sql', '{R.COMPUTER} = ''|COMPUTER|''');
INSERT INTO POROCILA (ID_POROCILA, ID_KATEGORIJA, STEVILKA_POR, NASLOV_POR, DATOTEKA_POR, OPIS_POROCILA, FILTER_POROCILA) VALUES (6, 2, 2, 'Stranke za preglednico', 'Podatki.SQL', '', '');
INSERT INTO POROCILA (ID_POROCILA, ID_KATEGORIJA, STEVILKA_POR, NASLOV_POR, DATOTEKA_POR, OPIS_POROCILA, FILTER_POROCILA) VALUES (7, 2, 3, 'Interni pregled strank', 'Stranke.rpt', '', '');

-- The input rows of the reports: every kind of input and comparison
INSERT INTO POROCILA_PAR (ID_PARAMETRA, ID_POROCILA, TIP_PAR, POLJE, NASLOV_PAR, PREVERI, TIP_PODATKA, PRIVZETO, VIDNO, KLJUC, TABELA, POLJEKLJUC, TIPKLJUC, POLJEOPIS, SOURCE, FILTER, SORTIRANJE) VALUES (11, 1, 'S', '{POG.DAN}', 'Obdobje sklenitve', 5, 'D', '', 1, 'N', '', '', '', '', '', '', 1);
INSERT INTO POROCILA_PAR (ID_PARAMETRA, ID_POROCILA, TIP_PAR, POLJE, NASLOV_PAR, PREVERI, TIP_PODATKA, PRIVZETO, VIDNO, KLJUC, TABELA, POLJEKLJUC, TIPKLJUC, POLJEOPIS, SOURCE, FILTER, SORTIRANJE) VALUES (12, 1, 'S', '{POG.SFORG}', 'Organizacijska enota', 0, 'N', '', 1, 'Y', 'ORG', 'SFORG', 'N', 'NZV', 'T', '', 2);
INSERT INTO POROCILA_PAR (ID_PARAMETRA, ID_POROCILA, TIP_PAR, POLJE, NASLOV_PAR, PREVERI, TIP_PODATKA, PRIVZETO, VIDNO, KLJUC, TABELA, POLJEKLJUC, TIPKLJUC, POLJEOPIS, SOURCE, FILTER, SORTIRANJE) VALUES (13, 1, 'S', '{POG.SFDJV}', 'Dejavnost', 6, 'S', '', 1, 'Y', 'Dejavnosti.txt', '', 'S', '', 'F', '', 3);
INSERT INTO POROCILA_PAR (ID_PARAMETRA, ID_POROCILA, TIP_PAR, POLJE, NASLOV_PAR, PREVERI, TIP_PODATKA, PRIVZETO, VIDNO, KLJUC, TABELA, POLJEKLJUC, TIPKLJUC, POLJEOPIS, SOURCE, FILTER, SORTIRANJE) VALUES (14, 1, 'P', 'DATUM', 'Datum poročila', 0, 'D', '|datum|', 0, 'N', '', '', '', '', '', '', 4);
INSERT INTO POROCILA_PAR (ID_PARAMETRA, ID_POROCILA, TIP_PAR, POLJE, NASLOV_PAR, PREVERI, TIP_PODATKA, PRIVZETO, VIDNO, KLJUC, TABELA, POLJEKLJUC, TIPKLJUC, POLJEOPIS, SOURCE, FILTER, SORTIRANJE) VALUES (21, 2, 'S', '{OSB.NZV}', 'Priimek od', 2, 'S', '', 1, 'N', '', '', '', '', '', '', 1);
INSERT INTO POROCILA_PAR (ID_PARAMETRA, ID_POROCILA, TIP_PAR, POLJE, NASLOV_PAR, PREVERI, TIP_PODATKA, PRIVZETO, VIDNO, KLJUC, TABELA, POLJEKLJUC, TIPKLJUC, POLJEOPIS, SOURCE, FILTER, SORTIRANJE) VALUES (22, 2, 'S', '{OSB.MST}', 'Razen kraja', 7, 'S', '', 1, 'N', '', '', '', '', '', '', 2);
INSERT INTO POROCILA_PAR (ID_PARAMETRA, ID_POROCILA, TIP_PAR, POLJE, NASLOV_PAR, PREVERI, TIP_PODATKA, PRIVZETO, VIDNO, KLJUC, TABELA, POLJEKLJUC, TIPKLJUC, POLJEOPIS, SOURCE, FILTER, SORTIRANJE) VALUES (23, 2, 'S', '{OSB.SFOSB}', 'Stranke', 6, 'T', '', 1, 'Y', 'OSB', 'SFOSB', 'N', 'NZV', 'T', 'SFOSB >= 100', 3);
INSERT INTO POROCILA_PAR (ID_PARAMETRA, ID_POROCILA, TIP_PAR, POLJE, NASLOV_PAR, PREVERI, TIP_PODATKA, PRIVZETO, VIDNO, KLJUC, TABELA, POLJEKLJUC, TIPKLJUC, POLJEOPIS, SOURCE, FILTER, SORTIRANJE) VALUES (31, 3, 'S', '{NRC.IDPOG}', 'Pogodba', 0, 'N', '|POGODBA|', 1, 'Y', 'POG', 'IDPOG', 'N', 'KRTKDD', 'T', '', 1);
INSERT INTO POROCILA_PAR (ID_PARAMETRA, ID_POROCILA, TIP_PAR, POLJE, NASLOV_PAR, PREVERI, TIP_PODATKA, PRIVZETO, VIDNO, KLJUC, TABELA, POLJEKLJUC, TIPKLJUC, POLJEOPIS, SOURCE, FILTER, SORTIRANJE) VALUES (32, 3, 'S', '{NRC.LOT}', 'Količina nad', 1, 'N', '', 1, 'N', '', '', '', '', '', '', 2);
INSERT INTO POROCILA_PAR (ID_PARAMETRA, ID_POROCILA, TIP_PAR, POLJE, NASLOV_PAR, PREVERI, TIP_PODATKA, PRIVZETO, VIDNO, KLJUC, TABELA, POLJEKLJUC, TIPKLJUC, POLJEOPIS, SOURCE, FILTER, SORTIRANJE) VALUES (33, 3, 'S', '{NRC.LOT}', 'Količina pod', 3, 'N', '', 1, 'N', '', '', '', '', '', '', 3);
INSERT INTO POROCILA_PAR (ID_PARAMETRA, ID_POROCILA, TIP_PAR, POLJE, NASLOV_PAR, PREVERI, TIP_PODATKA, PRIVZETO, VIDNO, KLJUC, TABELA, POLJEKLJUC, TIPKLJUC, POLJEOPIS, SOURCE, FILTER, SORTIRANJE) VALUES (41, 4, 'S', '{VLN.DAN}', 'Na dan', 4, 'D', '|DATUM|', 1, 'N', '', '', '', '', '', '', 1);
INSERT INTO POROCILA_PAR (ID_PARAMETRA, ID_POROCILA, TIP_PAR, POLJE, NASLOV_PAR, PREVERI, TIP_PODATKA, PRIVZETO, VIDNO, KLJUC, TABELA, POLJEKLJUC, TIPKLJUC, POLJEOPIS, SOURCE, FILTER, SORTIRANJE) VALUES (51, 5, 'F', '{?POGODBA}', 'Pogodba', 0, 'N', '', 1, 'Y', 'POG', 'IDPOG', 'N', 'KRTKDD', 'T', '', 1);
INSERT INTO POROCILA_PAR (ID_PARAMETRA, ID_POROCILA, TIP_PAR, POLJE, NASLOV_PAR, PREVERI, TIP_PODATKA, PRIVZETO, VIDNO, KLJUC, TABELA, POLJEKLJUC, TIPKLJUC, POLJEOPIS, SOURCE, FILTER, SORTIRANJE) VALUES (52, 5, 'F', '{?OD}', 'Od dne', 0, 'D', '', 1, 'N', '', '', '', '', '', '', 2);
INSERT INTO POROCILA_PAR (ID_PARAMETRA, ID_POROCILA, TIP_PAR, POLJE, NASLOV_PAR, PREVERI, TIP_PODATKA, PRIVZETO, VIDNO, KLJUC, TABELA, POLJEKLJUC, TIPKLJUC, POLJEOPIS, SOURCE, FILTER, SORTIRANJE) VALUES (53, 5, 'F', '{?RACUNALNIK}', 'Računalnik', 0, 'S', '|COMPUTER|', 0, 'N', '', '', '', '', '', '', 3);
INSERT INTO POROCILA_PAR (ID_PARAMETRA, ID_POROCILA, TIP_PAR, POLJE, NASLOV_PAR, PREVERI, TIP_PODATKA, PRIVZETO, VIDNO, KLJUC, TABELA, POLJEKLJUC, TIPKLJUC, POLJEOPIS, SOURCE, FILTER, SORTIRANJE) VALUES (54, 5, 'F', '{?KONTO}', 'Konto', 0, 'K', '1200', 1, 'N', '', '', '', '', '', '', 4);
INSERT INTO POROCILA_PAR (ID_PARAMETRA, ID_POROCILA, TIP_PAR, POLJE, NASLOV_PAR, PREVERI, TIP_PODATKA, PRIVZETO, VIDNO, KLJUC, TABELA, POLJEKLJUC, TIPKLJUC, POLJEOPIS, SOURCE, FILTER, SORTIRANJE) VALUES (61, 6, 'F', '{?KRAJ}', 'Kraj', 0, 'S', 'Ljubljana', 1, 'N', '', '', '', '', '', '', 1);

-- The internal overview is not for the demo user
INSERT INTO RGTUSRDATA (IDDATA, SFRGT, USR) VALUES ('7', '220', 'demo');

INSERT INTO NRC (IDNRC, IDPOG, STNRC, DOGNRC, SPR, SFTRG, SFNRC, LOT, SFVP) VALUES (1, 1002, 'N-2024-001', 'P', '2024-02-02 10:15:00', 1, 'N', 150, 1);
INSERT INTO NRC (IDNRC, IDPOG, STNRC, DOGNRC, SPR, SFTRG, SFNRC, LOT, SFVP) VALUES (2, 1002, 'N-2024-002', 'O', '2024-02-05 09:00:00', 1, 'P', 75.5, 1);
INSERT INTO NRC (IDNRC, IDPOG, STNRC, DOGNRC, SPR, SFTRG, SFNRC, LOT, SFVP) VALUES (3, 1001, 'N-2024-003', 'P', '2024-01-20 14:30:00', 1, 'N', 20, 1);

-- Languages the windows can be translated into
INSERT INTO PREVOD_JEZIKI (KODA_JEZIKA, OPIS) VALUES ('ENG', 'English');
INSERT INTO PREVOD_JEZIKI (KODA_JEZIKA, OPIS) VALUES ('DEU', 'Deutsch');

-- The clients: 50 persons made from lists of names, streets and places
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49),
  first(k, v) AS (VALUES (0, 'Ana'), (1, 'Marko'), (2, 'Špela'), (3, 'Janez'), (4, 'Maja'), (5, 'Luka'), (6, 'Nina'), (7, 'Rok'), (8, 'Eva'), (9, 'Tomaž')),
  last(k, v) AS (VALUES (0, 'Horvat'), (1, 'Kranjc'), (2, 'Zupančič'), (3, 'Potočnik'), (4, 'Mlakar'), (5, 'Kos'), (6, 'Vidmar'), (7, 'Golob'), (8, 'Turk'), (9, 'Božič')),
  street(k, v) AS (VALUES (0, 'Cankarjeva'), (1, 'Gregorčičeva'), (2, 'Levstikova'), (3, 'Vodnikova'), (4, 'Aškerčeva')),
  place(k, pst, mst) AS (VALUES (0, '1000', 'Ljubljana'), (1, '2000', 'Maribor'), (2, '3000', 'Celje'), (3, '4000', 'Kranj'), (4, '6000', 'Koper'), (5, '8000', 'Novo mesto'))
INSERT INTO OSB (SFOSB, IME, NZV, NSL, PST, MST, DVS, DZ, SFDRZ, EML)
SELECT 100 + i, first.v, last.v, street.v || ' ' || (i % 40 + 1), place.pst, place.mst, printf('%08d', 30000000 + i * 7919), 'N', 'SI',
       'stranka' || (100 + i) || '@example.com'
FROM n
JOIN first ON first.k = i % 10
JOIN last ON last.k = (i * 7 + i / 10) % 10
JOIN street ON street.k = i % 5
JOIN place ON place.k = i % 6;

-- 100 contracts over 2023 and 2024 in both units and all lines of business
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99)
INSERT INTO POG (IDPOG, SFOSB, SFORG, SFDJV, DAN, KRTKDD)
SELECT 2001 + i, 100 + (i * 3) % 50, 1 + i % 2, substr('ULNXC', i % 5 + 1, 1),
       date('2023-01-02', '+' || (i * 7) || ' days'), 'KDD' || (2001 + i)
FROM n;

-- Orders of the contracts
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199)
INSERT INTO NRC (IDNRC, IDPOG, STNRC, DOGNRC, SPR, SFTRG, SFNRC, LOT, SFVP)
SELECT 100 + i, 2001 + i % 100, printf('N-%d-%03d', 2023 + i / 100, i % 100 + 1), substr('PPOO', i % 4 + 1, 1),
       datetime('2023-01-05 09:00:00', '+' || (i * 3) || ' days', '+' || (i % 7) || ' hours'), 1, substr('NPK', i % 3 + 1, 1),
       round(10 + (i * 37) % 500 + (i % 4) * 0.25, 2), 1
FROM n;

-- Accounting periods: the last day of every month of 2023 and 2024
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 23)
INSERT INTO OBD (IDOBD, DAN)
SELECT 202301 + (i / 12) * 100 + i % 12, date('2023-01-01', '+' || (i + 1) || ' months', '-1 day')
FROM n;

-- The current period of the line of business "L"
INSERT INTO ZDN (SFDJV, IDOBD) VALUES ('L', 202412);

-- Price-list dates: every Friday of the two years
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 103)
INSERT INTO TCN (IDTCN, DAN)
SELECT 1 + i, date('2023-01-06', '+' || (i * 7) || ' days')
FROM n;

-- The euro changeover dates
INSERT INTO EUROOBD (OZNAKA, DANOD, SFVPFROM) VALUES ('ES', '2007-01-01', 2);
INSERT INTO EUROOBD (OZNAKA, DANOD, SFVPFROM) VALUES ('EE', '2007-01-15', 2);

-- Exchange rate lists: the US dollar against the euro on every working Monday
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 103)
INSERT INTO VLN (DAN, SFVLN, SFVLT, TCJ, STV)
SELECT date('2023-01-02', '+' || (i * 7) || ' days'), '0', 840, round(105.5 + (i * 13) % 40 * 0.1, 4), 100
FROM n;
INSERT INTO VLN (DAN, SFVLN, SFVLT, TCJ, STV) VALUES ('2023-01-02', '0', 978, 100, 100);

-- Long texts of the units printed at the foot of statements
INSERT INTO PDB (SFORG, GLAVA, NOGA, OPOMBA) VALUES (1, 'Poslovalnica Ljubljana, Slovenska cesta 56, 1000 Ljubljana', 'Vprašanja o izpisku: lj@kym.example, 01 234 56 78.', 'Izpisek je informativne narave. Vrednosti so izračunane po zadnjih znanih tečajih in se lahko razlikujejo od vrednosti ob poravnavi. Morebitna neskladja nam sporočite v 30 dneh od prejema izpiska.');
INSERT INTO PDB (SFORG, GLAVA, NOGA, OPOMBA) VALUES (2, 'Poslovalnica Maribor, Glavni trg 1, 2000 Maribor', 'Vprašanja o izpisku: mb@kym.example, 02 345 67 89.', 'Izpisek je informativne narave. Vrednosti so izračunane po zadnjih znanih tečajih in se lahko razlikujejo od vrednosti ob poravnavi. Morebitna neskladja nam sporočite v 30 dneh od prejema izpiska.');

-- The contracts' names: the client and the contract's KDD mark
UPDATE POG SET NZV = (SELECT OSB.NZV || ' ' || OSB.IME FROM OSB WHERE OSB.SFOSB = POG.SFOSB) || ', ' || KRTKDD;

-- Processing runs of the automatic printing: contract statements (one PDF a
-- contract from the key table the run's SQL file fills) and order
-- confirmations (one a contract and day, with the columns of the XEROX file)
INSERT INTO RPT_OBDELAVE (IDREPORT, OPIS, RPT_FILE, SQL_FILE, GENRPT, SAVEPDF, VRSTA, REPORT_NAME, OPTIONS, RPTTYPEID) VALUES (1, 'Izpisek naročil za obdobje', 'Izpisek.rpt', 'ObdelavaIzpisek.sql', 'D', 'D', 'IZPISEK', '', 'D', '1');
INSERT INTO RPT_OBDELAVE (IDREPORT, OPIS, RPT_FILE, SQL_FILE, GENRPT, SAVEPDF, VRSTA, REPORT_NAME, OPTIONS, RPTTYPEID) VALUES (2, 'Potrdilo o naročilu', 'Izpisek.rpt', 'ObdelavaPotrdilo.sql', 'D', 'D', 'POTRDILO', '', '', '0');
INSERT INTO RPT_SQL (IDREPORT, SQL_QUERY) VALUES (1, 'SELECT p.IDPOG, o.SFOSB, o.NZV, o.IME, o.MST, p.KRTKDD, p.DAN, p.SFDJV FROM POG p JOIN OSB o ON o.SFOSB = p.SFOSB WHERE p.DAN BETWEEN %DANOD% AND %DANDO% AND p.SFDJV IN (%SFDJV%) ORDER BY p.IDPOG');
INSERT INTO RPT_SQL (IDREPORT, SQL_QUERY) VALUES (2, 'SELECT n.IDPOG, p.SFOSB, o.NZV, o.IME, p.TXTNSL, p.KRTKDD, date(n.SPR) AS DAN, n.STNRC, n.DOGNRC, n.SPR, n.STN, n.SFTRG, n.SFNRC, n.LOT, n.SFVP, n.SFNRCTCJ, n.SFGLVENT, n.GLVTCJ, n.SFNRCPGJ, n.LOTMIN, n.SFNRCTRM, n.ROK, p.SFDJV, n.SFBRK, n.SFPRO, n.SFPRI, n.BESTEXEC, n.LOTZPR, n.SFSNR, n.NVD FROM NRC n JOIN POG p ON p.IDPOG = n.IDPOG JOIN OSB o ON o.SFOSB = p.SFOSB WHERE date(n.SPR) BETWEEN %DANOD% AND %DANOD% AND p.SFDJV IN (%SFDJV%) ORDER BY n.IDPOG, n.IDNRC');

-- Delivery instructions of some contracts: mail with addresses, no paper, one switched off
INSERT INTO RPT_POG (IDRPTPOG, IDREPORT, IDPOG, VRSTA, NAVODILO, EMAIL, EMAIL1, EMAIL2, AKT) VALUES (1, 1, 2001, '', 'EMAIL_DA', 'ana.horvat@example.com', '', '', 'D');
INSERT INTO RPT_POG (IDRPTPOG, IDREPORT, IDPOG, VRSTA, NAVODILO, EMAIL, EMAIL1, EMAIL2, AKT) VALUES (2, 1, 2001, '', 'POSTA_NE', '', '', '', 'D');
INSERT INTO RPT_POG (IDRPTPOG, IDREPORT, IDPOG, VRSTA, NAVODILO, EMAIL, EMAIL1, EMAIL2, AKT) VALUES (3, 1, 2003, '', 'EMAIL_DA', 'nina.zupancic@example.com', 'racunovodstvo@example.com', '', 'D');
INSERT INTO RPT_POG (IDRPTPOG, IDREPORT, IDPOG, VRSTA, NAVODILO, EMAIL, EMAIL1, EMAIL2, AKT) VALUES (4, 2, 2005, '', 'EMAIL_DA', 'spela.kos@example.com', '', '', 'D');
INSERT INTO RPT_POG (IDRPTPOG, IDREPORT, IDPOG, VRSTA, NAVODILO, EMAIL, EMAIL1, EMAIL2, AKT) VALUES (5, 1, 2007, '', 'EMAIL_DA', 'eva.golob@example.com', '', '', 'N');
UPDATE ID SET IDRPTPOG = 5;
