# Run by CPack once it has made the package: CPack gives the package's three
# members (debian-binary, control.tar.gz, data.tar.gz) the modes of its
# temporary files, that is the umask of whoever built it. dpkg-deb always
# writes 100644; so does this, so that the same sources make the same bytes
# under any umask. Perl is part of every Debian system.
foreach(package ${CPACK_PACKAGE_FILES})
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  execute_process(
    COMMAND perl -e [[
      open(my $f, '+<:raw', $ARGV[0]) or die "$ARGV[0]: $!\n";
      my $magic = '';
      read($f, $magic, 8);
      $magic eq "!<arch>\n" or die "$ARGV[0]: not an ar archive\n";
      my $at = 8;
      while (read($f, my $header, 60) == 60) {
        substr($header, 58, 2) eq "`\n" or die "$ARGV[0]: a broken member header at $at\n";
        seek($f, $at + 40, 0);
        print $f sprintf('%-8s', '100644');
        my $size = substr($header, 48, 10) + 0;
        $at += 60 + $size + ($size % 2);
        seek($f, $at, 0);
      }
      close($f) or die "$ARGV[0]: $!\n";
    ]] ${package}
    RESULT_VARIABLE failed ERROR_VARIABLE why)
  if(failed)
    message(FATAL_ERROR "couldn't set the member modes of ${package}: ${why}")
  endif()
endforeach()
