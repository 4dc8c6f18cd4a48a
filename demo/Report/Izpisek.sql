-- Izpisek naročil ene pogodbe: vrstice tega računalnika v REPORT_SQL
delete from report_sql where computer = {?RACUNALNIK};
insert into report_sql (computer, idpog, numid, kontrola, txt1, num1, dat1)
select {?RACUNALNIK}, n.idpog, n.idnrc, cast(n.idpog as varchar(30)), n.stnrc, {@NVL}(n.lot, 0), date(n.spr)
from nrc n
where n.idpog = {?POGODBA}
?and n.spr >= {?OD}
;
-- sklic za plačilo s kontrolnima številkama
INTERNAL_FUNCTION KljucDPKPoModulu11(KONTROLA, KLJUCDPK, NUMID);
