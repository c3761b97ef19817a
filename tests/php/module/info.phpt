--TEST--
The info page: "tessarin support" / "enabled" and the settings, with values from -d
--INI--
tessarin.ORBDebugLevel=2
tessarin.ORBIIOPAddr=inet:127.0.0.1:0
--FILE--
<?php
phpinfo(INFO_MODULES);
?>
--EXPECTF--
%A
tessarin

tessarin support => enabled

Directive => Local Value => Master Value
tessarin.ORBNoIIOPServer => 0 => 0
tessarin.ORBImplRepoAddr => no value => no value
tessarin.ORBImplRepoIOR => no value => no value
tessarin.ORBIfaceRepoAddr => no value => no value
tessarin.ORBIfaceRepoIOR => no value => no value
tessarin.ORBNamingAddr => no value => no value
tessarin.ORBNamingIOR => no value => no value
tessarin.ORBIIOPAddr => inet:127.0.0.1:0 => inet:127.0.0.1:0
tessarin.ORBDebugLevel => 2 => 2
tessarin.ORBMemTrace => 0 => 0
tessarin.ServeAttributes => 0 => 0
tessarin.ORBNativeCharCodeSet => UTF-8 => UTF-8
tessarin.CallTimeout => 0 => 0
tessarin.ConnectTimeout => 0 => 0
tessarin.AllowTransports => tcp => tcp
tessarin.EmbeddedRepository => no value => no value
tessarin.InterfaceCacheTTL => 0 => 0
tessarin.ExtendedTypes => 0 => 0
tessarin.Exceptions => 0 => 0
tessarin.NullReferences => 0 => 0
zpp.AbortOnException => 0 => 0
%A
