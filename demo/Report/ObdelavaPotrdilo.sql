-- Potrdilo o naročilih pogodbe na izbrani dan
delete from report_sql where computer = {?COMPUTER};
insert into report_sql (computer, rptseq, idpog, numid, kontrola, txt1, num1, dat1)
select {?COMPUTER}, {?RPTSEQ}, n.idpog, n.idnrc, cast(n.idpog as varchar(30)), n.stnrc, {@NVL}(n.lot, 0), date(n.spr)
from nrc n
where n.idpog = {?IDPOG} and date(n.spr) = {?DAN}
;
