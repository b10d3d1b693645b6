// The .dwg reader: see the headers of this folder.
