-- The design for GHDL. Every `CHECK` line the testbench prints is what the simulator itself
-- holds for a signal at that time; the trace must hold the same.
-- Line format: CHECK <time><unit> <hierarchical name> <value>
--   b<digits>  a vector or scalar, most significant bit first, in std_logic characters
--   r<real>    a real, in decimal (the values are exact in binary)
--   n<name>    the name of an enumeration value
library ieee;
use ieee.std_logic_1164.all;

entity leaf is
  port (clk : in std_logic; d : in std_logic_vector(3 downto 0); q : out std_logic_vector(3 downto 0));
end entity;

architecture rtl of leaf is
begin
  q <= not d when rising_edge(clk);  -- 'U' until the first edge
end architecture;

library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use std.textio.all;

entity tb is
end entity;

architecture sim of tb is
  type state_t is (idle, run, done);
  type nibbles is array (0 to 1) of std_logic_vector(3 downto 0);
  signal state : state_t := idle;
  signal clk : std_logic := '0';
  signal cnt96 : unsigned(95 downto 0) := x"A5A50F0FFFFFFFFFFFFFFFFD";
  signal drv : std_logic_vector(7 downto 0) := x"3C";
  signal oe_a, oe_b : std_logic := '0';
  signal bus8 : std_logic_vector(7 downto 0);  -- two tri-state drivers, resolved
  signal sx : std_logic := 'X';
  signal \cfg.mode\ : std_logic_vector(1 downto 0) := "10";
  signal rv : real := 1.5;
  signal count : integer := -3;
  signal q : std_logic_vector(3 downto 0);
  signal finished : boolean := false;
  signal gen_r : nibbles;  -- the generate blocks' registers, visible to the printer
begin
  clk <= not clk after 5 ns when not finished;
  bus8 <= drv when oe_a = '1' else (others => 'Z');
  bus8 <= x"5A" when oe_b = '1' else (others => 'Z');
  cnt96 <= cnt96 + 1 when rising_edge(clk);

  gen_reg : for g in 0 to 1 generate
    signal r : std_logic_vector(3 downto 0) := "0000";
  begin
    r <= std_logic_vector(cnt96(3 downto 0) + g) when rising_edge(clk);
    gen_r(g) <= r;
  end generate;

  u_leaf : entity work.leaf port map (clk => clk, d => std_logic_vector(cnt96(3 downto 0)), q => q);

  stimulus : process
    procedure check_all is
      procedure put(name : string; value : string) is
        variable l : line;
      begin
        write(l, "CHECK " & to_string(now / 1 fs) & "fs " & name & " " & value);
        writeline(output, l);
      end procedure;
    begin
      put("tb.clk", "b" & to_string(clk));
      put("tb.state", "n" & state_t'image(state));
      put("tb.cnt96", "b" & to_string(cnt96));
      put("tb.bus8", "b" & to_string(bus8));
      put("tb.sx", "b" & to_string(sx));
      put("tb.\cfg.mode\", "b" & to_string(\cfg.mode\));
      put("tb.rv", "r" & real'image(rv));
      put("tb.count", "b" & to_string(to_signed(count, 32)));
      put("tb.gen_reg(0).r", "b" & to_string(gen_r(0)));
      put("tb.gen_reg(1).r", "b" & to_string(gen_r(1)));
      put("tb.u_leaf.q", "b" & to_string(q));
    end procedure;
  begin
    wait for 0.5 ns; check_all;
    wait for 2 ns; oe_a <= '1';
    wait for 1 ns; check_all;
    wait for 2.25 ns; drv <= "1010XZ01"; state <= run; count <= 7;
    wait for 0.25 ns; check_all;
    wait for 3 ns; oe_b <= '1'; sx <= '1'; rv <= -0.125;
    wait for 1 ns; check_all;
    wait for 5 ns; oe_a <= '0'; \cfg.mode\ <= "01";
    wait for 1 ns; check_all;
    wait for 5 ns; oe_b <= '0'; drv <= (others => 'X'); sx <= 'Z'; state <= done; count <= 2147483647; rv <= 0.1 + 0.2;
    wait for 1 ns; check_all;
    wait for 20 ns; check_all;
    finished <= true;
    wait;
  end process;
end architecture;
