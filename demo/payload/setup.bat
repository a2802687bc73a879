@echo off
rem Run by the installer after a successful installation (the Setup command),
rem in the destination folder, with the installer's own arguments appended.
echo Setup ran in %CD% (arguments: %*)> setup-done.txt
