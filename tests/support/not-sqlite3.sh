#!/bin/sh
# A program set up as the sqlite3 shell that is none: it reads nothing, prints
# nothing and ends with exit status 0.
exit 0
