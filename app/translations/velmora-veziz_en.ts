<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>OutcomeMessage</name>
    <message numerus="yes">
        <source>%n file(s) passed over</source>
        <translation>
            <numerusform>%n file passed over</numerusform>
            <numerusform>%n files passed over</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>… and %n more (see Details)</source>
        <translation>
            <numerusform>… and %n more (see Details)</numerusform>
            <numerusform>… and %n more (see Details)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>WorkOutcomeText</name>
    <message numerus="yes">
        <source>and %Ln more</source>
        <translation>
            <numerusform>and %Ln more</numerusform>
            <numerusform>and %Ln more</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %Ln skipped: %1</source>
        <translation>
            <numerusform>, %Ln skipped: %1</numerusform>
            <numerusform>, %Ln skipped: %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %Ln failed: %1</source>
        <translation>
            <numerusform>, %Ln failed: %1</numerusform>
            <numerusform>, %Ln failed: %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %Ln not deleted: %1</source>
        <translation>
            <numerusform>, %Ln not deleted: %1</numerusform>
            <numerusform>, %Ln not deleted: %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %Ln not read: %1</source>
        <translation>
            <numerusform>, %Ln not read: %1</numerusform>
            <numerusform>, %Ln not read: %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln song(s)</source>
        <translation>
            <numerusform>%Ln song</numerusform>
            <numerusform>%Ln songs</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln play list(s)</source>
        <translation>
            <numerusform>%Ln play list</numerusform>
            <numerusform>%Ln play lists</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Copied %Ln song(s)</source>
        <translation>
            <numerusform>Copied %Ln song</numerusform>
            <numerusform>Copied %Ln songs</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Imported %1: %2 of %Ln entry(ies)</source>
        <translation>
            <numerusform>Imported %1: %2 of %Ln entry</numerusform>
            <numerusform>Imported %1: %2 of %Ln entries</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source> (%Ln song(s) not on the player). Not found: %1</source>
        <translation>
            <numerusform> (%Ln song not on the player). Not found: %1</numerusform>
            <numerusform> (%Ln songs not on the player). Not found: %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %Ln renamed: %1</source>
        <translation>
            <numerusform>, %Ln renamed: %1</numerusform>
            <numerusform>, %Ln renamed: %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %Ln already on the player</source>
        <translation>
            <numerusform>, %Ln already on the player</numerusform>
            <numerusform>, %Ln already on the player</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source> (%Ln converted to MP3)</source>
        <translation>
            <numerusform> (%Ln converted to MP3)</numerusform>
            <numerusform> (%Ln converted to MP3)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>velmora::TForm1</name>
    <message numerus="yes">
        <source>Delete %n song(s) from the player?</source>
        <translation>
            <numerusform>Delete %n song from the player?</numerusform>
            <numerusform>Delete %n songs from the player?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete the play list &quot;%1&quot; with its %n entry(ies)?</source>
        <translation>
            <numerusform>Delete the play list "%1" with its %n entry?</numerusform>
            <numerusform>Delete the play list "%1" with its %n entries?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Kept: every play list with its entries (those saved as .m3u files on the player are imported from them again). Renamed: %Ln song file(s) to the names the player shows (accents stripped, other scripts in Latin letters), such as &quot;%1&quot; to &quot;%2&quot;. </source>
        <translation>
            <numerusform>Kept: every play list with its entries (those saved as .m3u files on the player are imported from them again). Renamed: %Ln song file to the names the player shows (accents stripped, other scripts in Latin letters), such as "%1" to "%2". </numerusform>
            <numerusform>Kept: every play list with its entries (those saved as .m3u files on the player are imported from them again). Renamed: %Ln song files to the names the player shows (accents stripped, other scripts in Latin letters), such as "%1" to "%2". </numerusform>
        </translation>
    </message>
</context>
</TS>
