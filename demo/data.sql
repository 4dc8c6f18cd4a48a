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

INSERT INTO POG (IDPOG, SFOSB, SFORG, SFDJV, DAN, KRTKDD) VALUES (1001, 10, 1, 'U', '2024-01-15', 'KDD1001');
INSERT INTO POG (IDPOG, SFOSB, SFORG, SFDJV, DAN, KRTKDD) VALUES (1002, 11, 2, 'L', '2024-02-01', 'KDD1002');
INSERT INTO POG (IDPOG, SFOSB, SFORG, SFDJV, DAN, KRTKDD) VALUES (1003, 12, 1, 'U', '2024-03-05', 'KDD1003');
INSERT INTO POG (IDPOG, SFOSB, SFORG, SFDJV, DAN, KRTKDD) VALUES (1004, 13, 1, 'N', '2024-03-20', 'KDD1004');

INSERT INTO KATEGORIJE (ID_KATEGORIJA, OPIS_KATEGORIJE, PROGRAM) VALUES (1, 'Pogodbe', 'POROCILA');
INSERT INTO KATEGORIJE (ID_KATEGORIJA, OPIS_KATEGORIJE, PROGRAM) VALUES (2, 'Stranke', 'POROCILA');
INSERT INTO KATEGORIJE (ID_KATEGORIJA, OPIS_KATEGORIJE, PROGRAM) VALUES (3, 'Drugi program', 'DRUGO');

INSERT INTO POROCILA (ID_POROCILA, ID_KATEGORIJA, STEVILKA_POR, NASLOV_POR, DATOTEKA_POR, OPIS_POROCILA, FILTER_POROCILA) VALUES (1, 1, 1, 'Seznam pogodb', 'Pogodbe.rpt', '', '');
INSERT INTO POROCILA (ID_POROCILA, ID_KATEGORIJA, STEVILKA_POR, NASLOV_POR, DATOTEKA_POR, OPIS_POROCILA, FILTER_POROCILA) VALUES (2, 1, 2, 'Pogodbe po organizacijskih enotah', 'PogodbeOE.rpt', '', '');
INSERT INTO POROCILA (ID_POROCILA, ID_KATEGORIJA, STEVILKA_POR, NASLOV_POR, DATOTEKA_POR, OPIS_POROCILA, FILTER_POROCILA) VALUES (3, 2, 1, 'Seznam strank', 'Stranke.SQL', '', '');

INSERT INTO NRC (IDNRC, IDPOG, STNRC, DOGNRC, SPR, SFTRG, SFNRC, LOT, SFVP) VALUES (1, 1002, 'N-2024-001', 'P', '2024-02-02 10:15:00', 1, 'N', 150, 1);
INSERT INTO NRC (IDNRC, IDPOG, STNRC, DOGNRC, SPR, SFTRG, SFNRC, LOT, SFVP) VALUES (2, 1002, 'N-2024-002', 'O', '2024-02-05 09:00:00', 1, 'P', 75.5, 1);
INSERT INTO NRC (IDNRC, IDPOG, STNRC, DOGNRC, SPR, SFTRG, SFNRC, LOT, SFVP) VALUES (3, 1001, 'N-2024-003', 'P', '2024-01-20 14:30:00', 1, 'N', 20, 1);

-- Languages the windows can be translated into
INSERT INTO PREVOD_JEZIKI (KODA_JEZIKA, OPIS) VALUES ('ENG', 'English');
INSERT INTO PREVOD_JEZIKI (KODA_JEZIKA, OPIS) VALUES ('DEU', 'Deutsch');
