-- Stranke z elektronskim naslovom, za preglednico
select o.sfosb, o.nzv, o.ime, o.mst, o.eml
from osb o
where o.sfosb >= 100 and o.mst = {?KRAJ}
order by o.nzv, o.ime;
