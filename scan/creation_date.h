#pragma once
// The date a list shows for when a file was made.
#include "scan/scan_details.h"

// The entry's creation date and time; its modification date and time where
// the file system gave no creation time: none at all, or a birth time of 0
// (the epoch), which Linux file systems report for files whose birth was
// never recorded (unpacked from many archives and images). `modified` says
// that the second was taken. Stored and exported creation dates stay as
// the walk gave them; this is what a person reads.
TDateAndTime ShownCreationDate(const TScanDetails& scan, const TFileObject& entry, bool& modified);
