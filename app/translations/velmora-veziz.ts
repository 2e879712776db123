<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1">
<context>
    <name>AboutBox</name>
    <message>
        <source>&lt;p&gt;&lt;b&gt;Velmora Veziz&lt;/b&gt; %1&lt;/p&gt;&lt;p&gt;Keeps the songs and play lists of a Velmora player.&lt;/p&gt;&lt;p&gt;Licence: %2&lt;/p&gt;&lt;p&gt;Built with: %3&lt;/p&gt;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Catalogue</name>
    <message>
        <source>Rebuilding Velmora Database.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Updating MP3 player.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adding file:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refreshing playlists</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copying file </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>importing play list </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No audio directory found.  Nothing was copied.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HelpLauncher</name>
    <message>
        <source>The help is a CHM file and needs the HTML Help viewer hh.exe, or a viewer named in the setting &quot;Settings&quot;/&quot;HelpViewer&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The setting &quot;Settings&quot;/&quot;HelpViewer&quot; names a program that could not be started. Correct it, or empty it to open the help in the web browser.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help file not found at:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help not installed</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OutcomeMessage</name>
    <message>
        <source>The database could not be rebuilt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The song list could not be brought up to date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The songs could not all be copied to the player</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The songs could not all be deleted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The play list could not be imported</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The play list could not be saved</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The work could not be done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The database was not rebuilt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The song list was not brought up to date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing was copied</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing was deleted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The play list was not imported</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The play list was not changed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The work was not started</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The player&apos;s database is in use by another program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Other work on the player is under way</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The player is read-only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The player is full: %1 free</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) passed over</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>The database stays as it was.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>… and %n more (see Details)</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>Player folder writable: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Free on the player: %1 bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the player&apos;s database is in use by another program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>other work on the player is under way</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the player is read-only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the player is full: %1 free</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 not started: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 failed: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PlayerEject</name>
    <message>
        <source>The system bus cannot be reached, so the player cannot be ejected from here.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No mounted file system holds %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The system does not know the device %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SongList</name>
    <message>
        <source>ImageColumn</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Artist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Album</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Track</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Genre</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Length (Seconds)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Year</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bitrate (Kbit/sec)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File Size (K)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sample Rate (Hz)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TApplication</name>
    <message>
        <source>Unknown error</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WorkOutcomeText</name>
    <message numerus="yes">
        <source>and %Ln more</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %Ln skipped: %1</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %Ln failed: %1</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %Ln not deleted: %1</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %Ln not read: %1</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln song(s)</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln play list(s)</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>Rebuild</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deletion</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import of %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play list change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change of %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Work</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rebuilt: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Up to date: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Copied %Ln song(s)</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>. Not on the player: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deleted. Left on the player: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Imported %1: %2 of %Ln entry(ies)</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source> (%Ln song(s) not on the player). Not found: %1</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>Saved %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the play list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 failed: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 not started: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cancelled. The player holds %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 -&gt; %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>, %Ln renamed: %1</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %Ln already on the player</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>; passed over: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source> (%Ln converted to MP3)</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>The catalogue, songs and play lists of a Velmora player.
Without PLAYER the window opens the player it showed last, or looks for one.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open the help pages as the window opens.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The player&apos;s audio directory, or the player&apos;s root (the folder that holds _system/media/audio).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>one player folder at most (see velmora-veziz --help)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no such folder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>velmora::TCapacityBar</name>
    <message>
        <source>Player capacity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Songs %1, free %2 of %3</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>velmora::TForm1</name>
    <message>
        <source>Details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close this message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filter songs by title, artist, album or file name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filter songs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shows the songs whose title, artist, album or file name contain this text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Rebuild database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Re&amp;fresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Copy to player…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Export play lists…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E&amp;ject</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select &amp;all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Find</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Preferences…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;About Velmora Veziz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Eject</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Eject the player|Unmounts the player and powers it off, so that it can be unplugged.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Eject the player</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No program to show web pages was found. The help is at %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy to player</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Songs and play lists (*.mp3 *.wma *.m3u *.MP3 *.WMA *.M3U)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The player cannot be ejected now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Work on the player is under way. Eject it once that work is done.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The player could not be ejected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ejected. The player can be unplugged.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The player can be unplugged now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is no longer mounted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About Velmora Veziz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Searching for audio directory...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User manually entering audio directory.  Directory not found.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No audio directory found.  Velmora unplugged</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Velmora Veziz - by Corvanta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Song list|Use SHIFT or CTRL to multi-select.  Right click for more options.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disk usage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Add to play list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Delete	Del</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;New play list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Rename	F2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rebuild database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>|Drag songs here to create playlists. You can reorder, move and delete files by draging and dropping them.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play Lists</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drag songs here to create playlists.|You can reorder, move and delete files by draging and dropping them.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio Directory:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The directory where your files are stored on your Velmora</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>If you find this program useful, please donate and support free software!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Donate using credit card.  It&apos;s easy!  It&apos;s secure!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Donate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drag songs and play lists here to delete them.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no player database (MyDb) in %1, so no songs are listed. &quot;Rebuild database&quot; makes one from the songs in this folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a player database%2. &quot;Rebuild database&quot; replaces it with one made from the songs in this folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do not ask again</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Delete %n song(s) from the player?</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>... and %1 more</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The files are removed from the player for good.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Delete the play list &quot;%1&quot; with its %n entry(ies)?</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>The songs stay on the player.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rebuild the player&apos;s database?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rebuild</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not a folder: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No such folder: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>. Correct the path, or empty it to search for the player.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New play list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rebuilds the database from scratch|Click this if your Velmora is not seeing your files.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kept: the song files, and every play list with its entries (those saved as .m3u files on the player are imported from them again). </source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Kept: every play list with its entries (those saved as .m3u files on the player are imported from them again). Renamed: %Ln song file(s) to the names the player shows (accents stripped, other scripts in Latin letters), such as &quot;%1&quot; to &quot;%2&quot;. </source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>Replaced: every song row, artist, album and genre in MyDb, read from the files again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Export…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export &amp;all play lists…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export play list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export all play lists into a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>M3U play list, Windows-1252 (*.m3u)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>M3U8 play list, UTF-8 (*.m3u8)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Write UTF-8 files (.m3u8) instead of Windows-1252 (.m3u)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>velmora::TPreferencesDialog</name>
    <message>
        <source>Preferences</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Questions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ask before deleting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Songs and play lists with entries are deleted only once you say yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ask before rebuilding</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A rebuild replaces the player&apos;s database only once you say yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Built in (SQLite library)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>sqlite3 program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SQL engine:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>sqlite3 beside the program, else on the search path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>sqlite3 program:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A change of engine takes effect when the program starts again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conversion</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Convert songs the player cannot play to MP3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FLAC, Ogg, M4A and WAV files copied onto the player are converted; otherwise they are passed over</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 kbit/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MP3 bit rate:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>One per core (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How many songs are converted side by side</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Songs converted at once:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>velmora::TStatusBar</name>
    <message>
        <source>%v of %m</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop the work under way (Esc)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
