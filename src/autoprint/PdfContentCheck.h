#pragma once

class TAutoPrintJob;

// "Preverjanje vsebine PDF": hands the PDF folder to the external checker
// (java -jar PDFScanner.jar of the program folder) with the kind of report
// and the database connection, then opens the checker's "pdfscanner.csv".
// The arguments go to the process one by one: no command file, no shell.
void CheckPdfContent(TAutoPrintJob& job);
