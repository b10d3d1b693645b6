// libcadhost.so: see the headers of this folder.
